#pragma once

#include <functional>

#include <QString>

#include "storage/support_bundle.hpp"

class QWidget;

namespace clearvane::ui {

class DialogService;

// The text the Help menu shows instead of a file dialog when this build has no zip writer.
extern const QString SUPPORT_BUNDLE_UNAVAILABLE_TEXT;

// "Export Support Bundle...": asks for the file, writes the bundle with the window's snapshot,
// logs "support_bundle_exported" and tells the user where it went. Returns true when a bundle
// was written; a cancelled dialog or a failure (shown in an error box) returns false.
bool export_support_bundle(QWidget* window, DialogService& dialogs,
                           const SupportBundleSnapshot& snapshot,
                           const std::function<void(const QString&)>& set_status);

}  // namespace clearvane::ui
