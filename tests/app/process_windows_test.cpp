#include <gtest/gtest.h>

#include <windows.h>
// psapi.h needs the declarations of windows.h first.
#include <psapi.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

using testing::TempTree;

// The programs of the build sit beside the tests in one folder, as they ship.
std::filesystem::path beside_this_test(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, length)).parent_path() / name;
}

std::wstring lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// The command-line scan is held on a full output pipe while its loaded modules are listed:
// it must not have loaded the desktop layer or any Qt library.
TEST(ScanProcess, LoadsNoQtLibrary) {
    TempTree t;
    for (int i = 0; i < 30; ++i) {
        const std::string project = "p/d" + std::to_string(i);
        t.file_with(project + "/package.json", "{}");
        t.file(project + "/node_modules/x.js", 3);
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 4096));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const std::filesystem::path program = beside_this_test(L"clearvane.exe");
    std::wstring command =
        L"\"" + program.wstring() + L"\" --scan-json \"" + t.path("p").wstring() + L"\"";
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &startup, &process))
        << GetLastError();
    CloseHandle(write_end);

    // Wait until the scan blocks on its full output, then list what it has loaded.
    DWORD queued = 0;
    for (int i = 0; i < 3000 && queued < 4096; ++i) {
        ASSERT_TRUE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &queued, nullptr));
        if (queued < 4096) Sleep(10);
    }
    std::vector<std::wstring> modules;
    HMODULE handles[512];
    DWORD needed = 0;
    if (EnumProcessModules(process.hProcess, handles, sizeof handles, &needed)) {
        for (DWORD i = 0; i < std::min<DWORD>(needed / sizeof(HMODULE), 512); ++i) {
            wchar_t name[MAX_PATH];
            if (GetModuleBaseNameW(process.hProcess, handles[i], name, MAX_PATH) > 0) {
                modules.push_back(lower(name));
            }
        }
    }
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        output.append(buffer, got);
    }
    CloseHandle(read_end);
    WaitForSingleObject(process.hProcess, 30000);
    DWORD exit_code = 1;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    EXPECT_GE(queued, 4096u) << "the scan never blocked on its output";
    EXPECT_EQ(exit_code, 0u);
    EXPECT_GT(output.size(), 4096u);
    ASSERT_NE(std::find(modules.begin(), modules.end(), L"kernel32.dll"), modules.end())
        << "no module list read";
    for (const std::wstring& module : modules) {
        EXPECT_EQ(module.rfind(L"qt6", 0), std::wstring::npos) << "a Qt library is loaded";
        EXPECT_NE(module, L"clearvane_desktop.dll");
    }
}

TEST(DesktopModule, LoadsAndExportsOnlyItsEntryPoint) {
    const std::filesystem::path library = beside_this_test(L"clearvane_desktop.dll");
    HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(module, "clearvane_desktop_main"), nullptr);
    // Engine code linked into the library stays private to it.
    EXPECT_EQ(GetProcAddress(module, "_ZN9clearvane10is_windowsEv"), nullptr);
    // Not unloaded: Qt does not support being unloaded.
}

}  // namespace
}  // namespace clearvane
