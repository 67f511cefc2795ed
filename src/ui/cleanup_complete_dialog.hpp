#pragma once

#include <cstdint>
#include <functional>

#include <QDialog>
#include <QString>

class QLabel;

namespace clearvane::ui {

// What the completion window's buttons do; the window itself knows no other window.
struct CleanupCompleteActions {
    std::function<void()> open_recycle_bin;
    std::function<void()> open_manifests;
    std::function<void()> open_activity_log;
    std::function<void()> rescan_workspace;
    std::function<void()> open_restore;
};

struct CleanupCompleteCounts {
    std::uint64_t moved = 0;
    std::uint64_t skipped = 0;
    std::uint64_t blocked = 0;
    std::uint64_t failed = 0;
    std::uint64_t bytes_moved = 0;
};

// The summary of one cleanup run with the next steps. Not modal; several can be open.
class CleanupCompleteDialog : public QDialog {
    Q_OBJECT
  public:
    // Empty manifest paths mean that no manifest was written.
    CleanupCompleteDialog(QWidget* main_window, const CleanupCompleteCounts& counts,
                          const QString& json_manifest, const QString& csv_manifest,
                          CleanupCompleteActions actions);

    QString summary_text() const;
    // What the moved items gave back on disk ("Freed about ..."); "" hides the line.
    void set_freed_text(const QString& text);
    QString freed_text() const;
    QString manifest_text() const;

    // "Rescan workspace": the scan command, then this summary on top again.
    void rescan_workspace();

  private:
    // The height that shows every text at `width`, at most 520 px.
    int fitting_height(int width) const;

    CleanupCompleteActions actions_;
    QLabel* summary_label_ = nullptr;
    QLabel* freed_label_ = nullptr;
    QLabel* manifest_label_ = nullptr;
};

}  // namespace clearvane::ui
