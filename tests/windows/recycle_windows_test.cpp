/*
 * Checks moves to the Recycle Bin: the notes for missing, aborted and over-long paths, the exact
 * paths handed to the shell, and that a refused or aborted move leaves the folders in place. Where
 * a test needs to see the request, a recording function takes the shell's place. The other tests
 * call the real entry points with input that is refused beforehand or, under Wine, aborted, and
 * then look at the disk.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cleanup/recycle.hpp"
#include "cleanup/validation.hpp"
#include "host_links.hpp"
#include "platform/path_text.hpp"
#include "scanner/path_length.hpp"
#include "support/temp_tree.hpp"

namespace clearvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

const std::string SINGLE_ABORT_NOTE =
    "Operation aborted or canceled by Windows/user; Clearvane skipped this item with no "
    "confirmed change.";
const std::string BATCH_ABORT_NOTE =
    "Batched operation aborted or canceled; Clearvane will retry remaining existing targets one "
    "by one so skipped items do not stop the whole cleanup.";

// With the error_code overload a failed query gives false instead of an exception, so a path that
// cannot be queried counts as gone.
bool still_there(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Counts shell requests; answers success without touching anything.
struct CountingShell {
    std::vector<std::vector<fs::path>> requests;
    ShellDeleteFunction function() {
        // The lambda captures `this`, so the CountingShell must outlive the returned function and
        // stay at the same address.
        return [this](const std::vector<fs::path>& paths) {
            requests.push_back(paths);
            return ShellDeleteOutcome{true, "", 0, false};
        };
    }
};

TEST(WindowsRecycle, MissingPathGivesTheMissingNotesWithoutAShellCall) {
    TempTree tree;
    const fs::path missing = tree.path("gone");
    EXPECT_EQ(move_to_recycle_bin_windows(missing).note, "Path no longer exists.");
    EXPECT_FALSE(move_to_recycle_bin_windows(missing).ok);
    EXPECT_EQ(move_to_recycle_bin(missing).note, "Path no longer exists.");

    // This shell would answer success, so the missing-path note can only come from a check made
    // before the call. The empty request list confirms that the shell was not reached.
    CountingShell shell;
    EXPECT_EQ(shell_move_single(missing, shell.function()).note, "Path no longer exists.");
    EXPECT_TRUE(shell.requests.empty());
}

TEST(WindowsRecycle, BatchWithAVanishedSecondPathNamesItAndMovesNothing) {
    TempTree tree;
    const fs::path first = tree.file("a/node_modules/x.js", 4).parent_path();
    const fs::path second = tree.path("b/node_modules");
    const fs::path third = tree.file("c/node_modules/y.js", 4).parent_path();

    // The vanished path sits between two existing ones, so a batch that moved items as it went
    // along would already have taken the first.
    const OkNote outcome = move_paths_to_recycle_bin_windows({first, second, third});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.note, "PRE_BATCH_MISSING: path no longer exists before batch move: " +
                                path_to_text(second));
    EXPECT_TRUE(still_there(first));
    EXPECT_TRUE(still_there(third));

    const OkNote empty = move_paths_to_recycle_bin_windows({});
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.note, "No paths needed a Recycle Bin move.");
}

TEST(WindowsRecycle, ShellReceivesResolvedBackslashedPaths) {
    TempTree tree;
    const fs::path folder = tree.file("proj\\node_modules\\z.js", 1).parent_path();
    // The same folder as `folder`, spelled with forward slashes and a "." part. Both must be gone
    // from the path the shell receives.
    const std::wstring forward = tree.root().generic_wstring() + L"/proj/./node_modules";

    CountingShell shell;
    const OkNote single = shell_move_single(fs::path(forward), shell.function());
    EXPECT_TRUE(single.ok) << single.note;
    ASSERT_EQ(shell.requests.size(), 1u);
    ASSERT_EQ(shell.requests[0].size(), 1u);
    EXPECT_EQ(shell.requests[0][0].wstring(), folder.wstring());
    // The request list the shell gets: the path, one NUL, and a closing NUL.
    const std::u16string list = shell_path_list(shell.requests[0]);
    // A path of 30 characters gives a list of 32. The shell reads names until it meets an empty
    // one, so without the second NUL it would read on past the end.
    EXPECT_EQ(list, folder.u16string() + u'\0' + u'\0');
}

// Wine has no display here, so its confirmation cannot be answered and the real
// request comes back with fAnyOperationsAborted set and nothing moved.
TEST(WindowsRecycle, RealShellRequestThatAbortsLeavesEverythingInPlace) {
    if (!testing::running_under_wine()) {
        GTEST_SKIP() << "on Windows the real request would ask the user for confirmation";
    }
    TempTree tree;
    const fs::path one = tree.file("p1/node_modules/a.js", 8).parent_path();
    const fs::path two = tree.file("p2/node_modules/b.js", 8).parent_path();
    const fs::path three = tree.file("p3/node_modules/c.js", 8).parent_path();

    const OkNote single = move_to_recycle_bin_windows(one);
    EXPECT_FALSE(single.ok);
    EXPECT_EQ(single.note, SINGLE_ABORT_NOTE);
    EXPECT_TRUE(note_indicates_windows_abort(single.note));
    EXPECT_TRUE(still_there(one / L"a.js"));

    const OkNote batch = move_paths_to_recycle_bin_windows({two, three});
    EXPECT_FALSE(batch.ok);
    EXPECT_EQ(batch.note, BATCH_ABORT_NOTE);
    EXPECT_TRUE(note_indicates_windows_abort(batch.note));
    EXPECT_TRUE(still_there(two / L"b.js"));
    EXPECT_TRUE(still_there(three / L"c.js"));

    // The raw outcome: the call was made and its abort flag was read back.
    const ShellDeleteOutcome raw = shell_recycle_paths({one});
    EXPECT_TRUE(raw.called);
    EXPECT_TRUE(raw.any_operations_aborted);
    EXPECT_TRUE(still_there(one));
}

// Builds folder/d0/d1/.../file so that the file's absolute path has exactly `chars`
// characters; returns the file's path.
fs::path make_path_of_length(const fs::path& folder, std::size_t chars) {
    fs::path current = folder;
    std::wstring text = folder.wstring();
    const std::size_t segment = 20;
    // Each round adds a separator and 20 letters, and runs only if at least 9 characters then
    // remain for the file name. From a 100-character folder and `chars` 247, six rounds reach 226,
    // and 226 + 30 is no longer below 247, so the name gets 247 - 226 - 1 = 20 letters. `folder`
    // must be at least two characters shorter than `chars`, since the subtraction below is
    // unsigned.
    while (text.size() + 1 + segment + 1 + 8 < chars) {
        current /= std::wstring(segment, L'd');
        text = current.wstring();
    }
    const std::size_t remaining = chars - text.size() - 1;
    fs::path file = current / std::wstring(remaining, L'f');
    // The \\?\ form creates paths beyond the legacy limit on Windows as well.
    fs::create_directories(fs::path(L"\\\\?\\" + current.wstring()));
    HANDLE created = CreateFileW((L"\\\\?\\" + file.wstring()).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
    return file;
}

TEST(WindowsRecycle, LongPathBlockRefusesMovesFromTheLimitOn) {
    TempTree tree;
    struct Case {
        std::size_t longest;
        bool blocked;
    };
    // 247 and 248 pin the limit from both sides: the first is the longest path still allowed, the
    // second the shortest one refused.
    const Case cases[] = {{247, false}, {248, true}, {300, true}};
    for (const auto& c : cases) {
        // Each length has a folder of its own, so a long file from an earlier case cannot become
        // the longest path of this one.
        const fs::path candidate = tree.dir("len" + std::to_string(c.longest) + "\\node_modules");
        const fs::path file = make_path_of_length(candidate, c.longest);
        ASSERT_EQ(path_length_chars(file), c.longest);

        const std::string reason = windows_recycle_long_path_block_reason(candidate, true);
        EXPECT_EQ(!reason.empty(), c.blocked) << c.longest << ": " << reason;
        // A file candidate is judged on its own path, never on a sibling's.
        EXPECT_EQ(windows_recycle_long_path_block_reason(candidate / L"missing.txt", false), "");
        if (!c.blocked) continue;
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the reason begins with this text.
        EXPECT_EQ(reason.rfind("Refused: Windows long-path safety block. Long-path risk: longest "
                               "observed path is " +
                                   std::to_string(c.longest) + " characters.",
                               0),
                  0u)
            << reason;
        EXPECT_NE(reason.find("Manual cleanup guidance:"), std::string::npos);
        // The single move refuses before any shell request and leaves the folder alone.
        const OkNote moved = move_to_recycle_bin_windows(candidate);
        EXPECT_FALSE(moved.ok);
        EXPECT_EQ(moved.note, reason);
        EXPECT_TRUE(still_there(candidate));
    }
}

}  // namespace
}  // namespace clearvane
