/*
 * Hands two captured exceptions to the crash reporter under a temporary home, then reads the log
 * back to check its contents and layout.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/scoped_home.hpp"
#include "ui/crash_handler.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

TEST(CrashHandler, AnEscapedExceptionLandsInTheCrashLogWithTypeAndMessage) {
    TempTree home;
    ScopedHome home_env(home.root());
    ui::report_uncaught_exception(std::make_exception_ptr(std::out_of_range("index 7 of 3")));
    // An int has no what() text, and this second report must append, or the first one's checks
    // below fail.
    ui::report_uncaught_exception(std::make_exception_ptr(42));
    const std::string log = read_file_bytes(home_env.data_dir() / "logs" / "crash_log.txt");
    EXPECT_NE(log.find("std::out_of_range"), std::string::npos) << log;
    EXPECT_NE(log.find("index 7 of 3"), std::string::npos);
    EXPECT_NE(log.find("unknown exception"), std::string::npos) << "a thrown non-exception";
    // Lines end as the system's own text files do.
#ifdef _WIN32
    const std::string entry_start = "\r\n--- ";
#else
    const std::string entry_start = "\n--- ";
#endif
    // rfind with position 0 matches only at the start of the file, so even the first entry opens
    // with a line break.
    EXPECT_EQ(log.rfind(entry_start, 0), 0u) << "entries start with their header line";
    EXPECT_NE(log.find("Stack (most recent call first):"), std::string::npos);
}

}  // namespace
}  // namespace clearvane::testing
