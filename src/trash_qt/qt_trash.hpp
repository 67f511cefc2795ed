#pragma once

#include <filesystem>

#include "cleanup/recycle.hpp"

namespace clearvane {

// Moves one file or folder into the freedesktop Trash with QFile::moveToTrash, so
// it stays restorable. Reports "ok" only when the item left its place and now
// stands in a Trash "files" folder; a move that cannot be a plain rename (another
// device) fails and leaves the item where it was.
TrashOutcome move_to_trash_qt(const std::filesystem::path& path);

// Makes move_to_trash_qt the engine's Trash facility for this process.
void install_qt_trash();

// Whether a location reported by the Trash move is inside a Trash: an absolute
// path in a "files" folder of "<data home>/Trash", of "$topdir/.Trash-<uid>" or of
// "$topdir/.Trash/<uid>", with the information file beside it.
bool trash_location_is_plausible(const std::filesystem::path& location,
                                 const std::filesystem::path& data_home);

}  // namespace clearvane
