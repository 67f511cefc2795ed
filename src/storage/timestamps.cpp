/*
 * Breaks time points into calendar numbers, in UTC or local time, and prints them as fixed-width
 * text for file contents and file names. It also holds the replaceable clock behind
 * wall_clock_now(), which threads share under one mutex. The formatters take their time as an
 * argument and do not read that clock.
 */
#include "storage/timestamps.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace clearvane {

namespace {

std::mutex& clock_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Hold clock_mutex() for as long as the returned reference is in use.
WallClock& clock_slot() {
    static WallClock clock;
    return clock;
}

struct Fields {
    int year, month, day, hour, minute, second;
};

Fields utc_fields(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970: half a second before the epoch becomes
    // second -1, shown as 1969-12-31 23:59:59.
    const auto secs = floor<seconds>(when);
    const auto days = floor<std::chrono::days>(secs);
    const year_month_day ymd{days};
    const hh_mm_ss<seconds> hms{secs - days};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()),
            static_cast<int>(hms.seconds().count())};
}

Fields local_fields(std::chrono::system_clock::time_point when) {
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    // std::localtime shares one buffer; the lock keeps our own callers apart.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const std::tm* tm = std::localtime(&t);
    // A time the C library cannot convert still gives usable fields, in UTC.
    if (tm == nullptr) return utc_fields(when);
    // tm counts years from 1900 and months from 0, so 126 and 2 become 2026 and 3.
    return {tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec};
}

std::string iso_text(const Fields& f) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second);
    return buffer;
}

}  // namespace

void set_wall_clock(WallClock clock) {
    std::lock_guard<std::mutex> lock(clock_mutex());
    clock_slot() = std::move(clock);
}

std::chrono::system_clock::time_point wall_clock_now() {
    {
        std::lock_guard<std::mutex> lock(clock_mutex());
        // The replacement runs with the lock held, so it must not call set_wall_clock() or
        // wall_clock_now() itself; the mutex is not recursive.
        if (clock_slot()) return clock_slot()();
    }
    return std::chrono::system_clock::now();
}

std::string utc_iso_timestamp(std::chrono::system_clock::time_point when) {
    return iso_text(utc_fields(when)) + "+00:00";
}

std::string local_iso_timestamp(std::chrono::system_clock::time_point when) {
    return iso_text(local_fields(when));
}

std::string utc_file_stamp(std::chrono::system_clock::time_point when) {
    const Fields f = utc_fields(when);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", f.year, f.month, f.day,
                  f.hour, f.minute, f.second);
    return buffer;
}

std::string local_file_stamp(std::chrono::system_clock::time_point when) {
    const Fields f = local_fields(when);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d_%02d%02d%02d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second);
    return buffer;
}

}  // namespace clearvane
