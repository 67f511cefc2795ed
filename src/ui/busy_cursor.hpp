#pragma once

#include <QApplication>
#include <QCursor>

namespace clearvane::ui {

// Shows the busy pointer while work runs on the interface thread (writing a report or an
// archive); the pointer is back before any box about the outcome appears.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace clearvane::ui
