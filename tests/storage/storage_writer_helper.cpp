// A second Clearvane process for the storage tests: it saves settings, appends events or
// holds the activity log's lock, with the data folder the test's environment names.
//
//   storage_writer_helper settings COUNT TAG   saves COUNT settings documents
//   storage_writer_helper log COUNT TAG        appends COUNT events
//   storage_writer_helper hold-log-lock MS     keeps the activity log locked for MS ms
//
// Exits 0 when every step succeeded; otherwise the number of failed saves (at most 100), 1 for
// another failure, 2 on a usage error.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/file_lock.hpp"
#include "storage/activity_log.hpp"
#include "storage/settings.hpp"

namespace {

using namespace clearvane;

// A long and a short document in turn, so that a mix of two writes cannot pass for one.
UserSettings settings_for(const std::string& tag, int i) {
    UserSettings settings;
    settings.scan_root = "/" + tag + "/" + std::to_string(i);
    const int entries = (i % 2 == 0) ? 200 : 1;
    for (int k = 0; k < entries; ++k) {
        settings.exclude_entries.push_back(tag + "-exclusion-" + std::to_string(k));
    }
    return settings;
}

int save_settings(int count, const std::string& tag) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        try {
            save_user_settings(settings_for(tag, i));
        } catch (const std::exception&) {
            ++failures;
        }
    }
    return failures < 100 ? failures : 100;
}

int append_events(int count, const std::string& tag) {
    for (int i = 0; i < count; ++i) {
        // Sizes from a few bytes to well past one write buffer.
        const std::size_t pad = static_cast<std::size_t>((i * 7919) % 97) * 1024;
        log_event(EventKind::scan,
                  nlohmann::ordered_json{{"tag", tag}, {"i", i}, {"pad", std::string(pad, 'x')}});
    }
    return 0;
}

int hold_log_lock(int milliseconds) {
    const auto file = activity_log_file();
#ifdef _WIN32
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 1;
    const NativeFile native = handle;
#else
    const int native = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (native < 0) return 1;
#endif
    if (lock_file(native, std::chrono::milliseconds(5000)) != LockWait::locked) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    unlock_file(native);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const int number = std::atoi(argv[2]);
    const std::string tag = argc > 3 ? argv[3] : "";
    if (mode == "settings") return save_settings(number, tag);
    if (mode == "log") return append_events(number, tag);
    if (mode == "hold-log-lock") return hold_log_lock(number);
    return 2;
}
