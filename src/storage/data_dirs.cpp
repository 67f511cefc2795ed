/*
 * Works out where the program keeps its per-user data and where it finds its shipped assets. Data
 * paths all start from app_data_dir_location, which creates nothing; the folder functions built on
 * it create their folder at each call, so merely asking for a path can throw. Asset paths start
 * from resource_base_dir, where a folder set by the caller wins over the one derived from the
 * program file.
 */
#include "storage/data_dirs.hpp"

#include <mutex>
#include <system_error>

#include "platform/os.hpp"
#include "platform/path_text.hpp"

namespace clearvane {

namespace fs = std::filesystem;

namespace {

std::mutex& resource_base_mutex() {
    static std::mutex mutex;
    return mutex;
}

fs::path& resource_base_override() {
    static fs::path folder;
    return folder;
}

fs::path ensure_dir(const fs::path& folder) {
    // create_directories treats an existing folder as success, so concurrent callers agree.
    fs::create_directories(folder);
    return folder;
}

}  // namespace

fs::path app_data_dir_location() {
    if (is_windows()) {
        auto local = get_env("LOCALAPPDATA");
        // A relative value is passed over like an empty one, and the home folder is used instead.
        if (local && !local->empty() && path_from_text(*local).is_absolute()) {
            return path_from_text(*local) / "Clearvane";
        }
    }
    const fs::path home = home_dir();
    // Never a folder relative to the current one: settings and logs would scatter.
    if (home.empty()) {
        throw fs::filesystem_error("no home folder is known for this user", home,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    return home / (is_windows() ? "Clearvane" : ".clearvane");
}

fs::path app_data_dir() {
    return ensure_dir(app_data_dir_location());
}

fs::path logs_dir() {
    return ensure_dir(app_data_dir() / "logs");
}

fs::path manifests_dir() {
    return ensure_dir(app_data_dir() / "manifests");
}

fs::path support_bundles_dir() {
    return ensure_dir(app_data_dir() / "support_bundles");
}

fs::path settings_file_path() {
    return app_data_dir() / SETTINGS_FILENAME;
}

fs::path resource_base_dir() {
    {
        std::lock_guard<std::mutex> lock(resource_base_mutex());
        // The return value is copied before the lock is released, so a concurrent
        // set_resource_base_dir cannot change it midway.
        if (!resource_base_override().empty()) return resource_base_override();
    }
    // The program's own folder; the current folder only when the system cannot tell.
    const fs::path program = executable_path();
    if (!program.empty()) return resource_base_for_program(program);
    std::error_code ec;
    fs::path current = fs::current_path(ec);
    return ec ? fs::path(".") : current;
}

fs::path resource_base_for_program(const fs::path& program) {
    const fs::path folder = program.parent_path();
    std::error_code ec;
    if (fs::is_directory(folder / "assets", ec)) return folder;
    // For /opt/x/bin/clearvane without /opt/x/bin/assets, this tries
    // /opt/x/share/clearvane/assets; if that is missing too, the result is /opt/x/bin.
    if (folder.filename() == "bin") {
        const fs::path shared = folder.parent_path() / "share" / "clearvane";
        if (fs::is_directory(shared / "assets", ec)) return shared;
    }
    return folder;
}

void set_resource_base_dir(const fs::path& folder) {
    std::lock_guard<std::mutex> lock(resource_base_mutex());
    resource_base_override() = folder;
}

fs::path resource_path(const std::string& relative) {
    // Pass a relative path: joining with an absolute one discards the base folder.
    return resource_base_dir() / path_from_text(relative);
}

}  // namespace clearvane
