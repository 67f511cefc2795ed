#include "trash_qt/qt_trash.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_io.hpp"
#include "platform/file_status.hpp"
#include "platform/path_text.hpp"
#include "ui/qt_paths.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

// The desktop layer's one conversion between paths and Qt's strings.
QString to_qstring(const fs::path& path) {
    return ui::qstring_from_path(path);
}

fs::path from_qstring(const QString& text) {
    return ui::path_from_qstring(text);
}

bool is_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool entry_exists(const fs::path& path) {
    return safe_lstat(path).has_value();
}

// Qt takes the home Trash when no Trash of the item's own volume serves; if it
// cannot create that folder it would fall back to the current folder. Making sure
// the folder is there first keeps every move inside a real Trash.
std::string prepare_home_trash(const fs::path& data_home) {
    std::error_code ec;
    fs::create_directories(data_home, ec);
    auto data_status = safe_stat(data_home);
    if (!data_status || data_status->type != EntryType::directory) {
        return "Trash location unavailable: could not create " + path_to_text(data_home) +
               (ec ? " (" + ec.message() + ")" : std::string());
    }
    const fs::path trash = data_home / "Trash";
    auto trash_status = safe_lstat(trash);
    if (!trash_status) {
        ec.clear();
        fs::create_directory(trash, ec);
        if (!ec) {
            fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace, ec);
            ec.clear();
        }
        trash_status = safe_lstat(trash);
    }
    if (!trash_status || trash_status->type != EntryType::directory) {
        return "Trash location unavailable: " + path_to_text(trash) + " is not a folder" +
               (ec ? " (" + ec.message() + ")" : std::string());
    }
    return "";
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string percent_encoded(const fs::path& path) {
    return QUrl::toPercentEncoding(to_qstring(path), "/").toStdString();
}

// The Trash specification stores the original path URL-escaped. Some Qt releases
// write it as it stands, so a name with a newline or "%" would be restored under
// another name; rewrite such a line in the escaped form. `volume_top` is the
// volume's top folder for a volume Trash (its paths are stored relative to it).
void escape_trashinfo_path(const fs::path& location, const fs::path& original,
                           const std::optional<fs::path>& volume_top) {
    const fs::path trash = location.parent_path().parent_path();
    const fs::path info = trash / "info" / path_from_text(path_name_text(location) + ".trashinfo");
    const std::string content = read_all(info);
    std::vector<fs::path> forms = {original};
    if (volume_top) forms.push_back(original.lexically_relative(*volume_top));
    for (const auto& form : forms) {
        const std::string head = "[Trash Info]\nPath=" + path_to_text(form) + "\nDeletionDate=";
        if (content.rfind(head, 0) != 0) continue;
        const std::string escaped = percent_encoded(form);
        if (escaped == path_to_text(form)) return;  // nothing needed escaping
        const std::string fixed =
            "[Trash Info]\nPath=" + escaped + "\nDeletionDate=" + content.substr(head.size());
        try {
            write_file_atomic(info, fixed);
        } catch (const std::exception&) {
            // The entry stays as Qt wrote it; restoring still works for plain names.
        }
        return;
    }
}

}  // namespace

bool trash_location_is_plausible(const fs::path& location, const fs::path& data_home) {
    if (!location.is_absolute()) return false;
    const fs::path files = location.parent_path();
    if (files.filename() != "files") return false;
    const fs::path trash = files.parent_path();
    const std::string trash_name = path_name_text(trash);
    const bool home_trash =
        !data_home.empty() && trash.lexically_normal() == (data_home / "Trash").lexically_normal();
    const bool volume_trash =
        (trash_name.rfind(".Trash-", 0) == 0 && is_digits(trash_name.substr(7))) ||
        (is_digits(trash_name) && trash.parent_path().filename() == ".Trash");
    if (!home_trash && !volume_trash) return false;
    const fs::path info = trash / "info" / path_from_text(path_name_text(location) + ".trashinfo");
    return entry_exists(info);
}

TrashOutcome move_to_trash_qt(const fs::path& path) {
    const QString source = to_qstring(path);
    if (from_qstring(source) != path) {
        // Qt would look for another name than the one on disk.
        return {false,
                "The desktop Trash cannot take this name because it is not valid text; "
                "Clearvane left it in place."};
    }
    const QString data_home_text =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const fs::path data_home = from_qstring(data_home_text);
    if (data_home_text.isEmpty() || !data_home.is_absolute()) {
        return {false,
                "Trash location unavailable: no absolute data folder for the desktop Trash."};
    }
    if (std::string problem = prepare_home_trash(data_home); !problem.empty()) {
        return {false, problem};
    }
    if (!entry_exists(path)) return {false, "Path no longer exists."};

    QFile file(source);
    if (!file.moveToTrash()) {
        const QString error = file.errorString();
        return {false,
                error.isEmpty() ? std::string("The Trash move failed.") : error.toStdString()};
    }

    const fs::path location = from_qstring(file.fileName());
    const bool gone = !entry_exists(path);
    const bool arrived = location.is_absolute() && entry_exists(location);
    if (gone && arrived && trash_location_is_plausible(location, data_home)) {
        const fs::path trash = location.parent_path().parent_path();
        std::optional<fs::path> volume_top;
        if (path_name_text(trash).rfind(".Trash-", 0) == 0) {
            volume_top = trash.parent_path();
        } else if (trash.parent_path().filename() == ".Trash") {
            volume_top = trash.parent_path().parent_path();
        }
        fs::path original = fs::absolute(path).lexically_normal();
        if (original.filename().empty()) original = original.parent_path();
        escape_trashinfo_path(location, original, volume_top);
        return {true, "", path_to_text(location)};
    }

    // Reported as moved, but not into a Trash: put it back where it was if we can.
    std::string where = path_to_text(location);
    if (gone && entry_exists(location)) {
        // QDir::rename refuses to replace an entry that appeared at the old place meanwhile.
        if (QDir().rename(to_qstring(location), source)) {
            return {false, "The Trash move went to an unexpected place (" + where +
                               "); Clearvane moved the item back."};
        }
        return {false,
                "The Trash move went to an unexpected place; the item is now at " + where + "."};
    }
    return {false, "The Trash move could not be confirmed (reported location: " + where + ")."};
}

void install_qt_trash() {
    set_trash_function(move_to_trash_qt);
}

}  // namespace clearvane
