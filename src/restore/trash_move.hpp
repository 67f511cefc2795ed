#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cleanup/recycle.hpp"

namespace clearvane {

// Moves one file or folder into the freedesktop Trash of its own volume, the way the
// freedesktop Trash format orders it, so that it stays restorable: the home Trash when the item
// is on the home Trash's device, otherwise "$topdir/.Trash/$uid" (only when ".Trash" is a real
// folder with the sticky bit) or "$topdir/.Trash-$uid". The ".trashinfo" file is created
// first (exclusively, never through a link) and removed again when the move fails.
//
// Nothing is resolved by name after the last check: with a scan root the folders from the
// root down to the item's parent are opened one by one without following links (the root
// itself must not be a link), and the item is renamed relative to that open parent, so a
// folder swapped for a link on the way at any moment moves nothing from elsewhere. The item
// is never copied: a move that cannot be one rename fails and leaves it in place.
// Outside Linux the move is refused with a note.
TrashOutcome move_to_freedesktop_trash(const std::filesystem::path& path,
                                       const std::optional<std::filesystem::path>& scan_root);

// Makes move_to_freedesktop_trash the engine's Trash facility for this process.
void install_freedesktop_trash();

// The form of a path in a ".trashinfo" "Path=" line: every byte but the unreserved ones
// (letters, digits, "-", ".", "_", "~") and "/" written as "%XX".
std::string trashinfo_path_text(const std::string& path_text);

}  // namespace clearvane
