#pragma once

#include <clocale>
#include <string>

namespace clearvane::testing {

// Switches the C locale to one whose decimal point is "," (as a German desktop session has
// it) for the life of the object, then restores the previous one.
class CommaLocale {
  public:
    CommaLocale() {
        if (const char* current = std::setlocale(LC_ALL, nullptr)) previous_ = current;
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252", "de-DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr &&
                std::string(std::localeconv()->decimal_point) == ",") {
                active_ = true;
                return;
            }
        }
        std::setlocale(LC_ALL, previous_.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }

  private:
    std::string previous_ = "C";
    bool active_ = false;
};

// In a test body: switches to a comma locale or fails (skips under Wine, whose locale
// names differ); scripts/install_deps.sh test generates de_DE.UTF-8.
#ifdef _WIN32
#define CLEARVANE_REQUIRE_COMMA_LOCALE(guard) \
    if (!(guard).active()) GTEST_SKIP() << "no comma locale under this runtime"
#else
#define CLEARVANE_REQUIRE_COMMA_LOCALE(guard) \
    ASSERT_TRUE((guard).active()) << "no de_DE.UTF-8 locale: run scripts/install_deps.sh test"
#endif

}  // namespace clearvane::testing
