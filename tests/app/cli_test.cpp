/*
 * Checks the command line at two levels. Most tests call clearvane_main in this process through
 * run_cli and compare the exit status, both streams and whether the desktop was started. Two tests
 * run the built binary instead, to see real exit codes and a standard output that cannot be
 * written. Each scan works on files laid out in a TempTree, with file times set where the exact
 * output depends on them. The statuses expected are 2 for wrong usage, 1 for a refused folder or
 * failed write, and 0 otherwise.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "app/cli.hpp"
#include "support/space_fixture.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace clearvane {
namespace {

using testing::run_unprivileged;
using testing::TempTree;
namespace fs = std::filesystem;

struct CliRun {
    int status;
    std::string out;
    std::string err;
    bool desktop_started;
};

CliRun run_cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    bool desktop = false;
    // The lambda replaces the start of the desktop: it notes the call and returns 0, so no window
    // opens and the dispatch can be checked.
    const int status = clearvane_main(args, out, err, [&desktop] {
        desktop = true;
        return 0;
    });
    return {status, out.str(), err.str(), desktop};
}

// Changes the working directory for one scope and then restores it. The directory belongs to the
// whole process, so leaving it changed would shift relative paths in later tests. Declare it after
// the TempTree, so that it is destroyed first and has left the tree before that goes away.
class CurrentDir {
  public:
    // The initializer runs before the body, so old_ holds the directory from before the change.
    explicit CurrentDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~CurrentDir() { fs::current_path(old_); }

  private:
    fs::path old_;
};

TEST(CommandLine, DispatchAndUsage) {
    // Here the switch comes first but the words after it do not fit. "--details" is an option just
    // directly after the switch, so behind "a" it is one word too many.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--scan-json"},
                                               {"--scan-json", "a", "b"},
                                               {"--scan-json", "a", "--details"},
                                               {"--scan-json", "--details", "a", "b"}}) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "Usage: clearvane --scan-json <folder>\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.desktop_started);
    }
    // Without the exact switch as first word, the desktop starts. Case, position and the "=" form
    // all matter, and "--help" counts just when it stands alone.
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"--SCAN-JSON", "x"},
                                                                  {"x", "--scan-json", "y"},
                                                                  {"--scan-json=x"},
                                                                  {"--help", "x"},
                                                                  {"x", "--help"}}) {
        const CliRun r = run_cli(args);
        EXPECT_TRUE(r.desktop_started);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, HelpNamesEveryForm) {
    const CliRun r = run_cli({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.desktop_started);
    EXPECT_EQ(r.err, "");
    // Shows that the help is printed unchanged. The parts searched for below pin its wording,
    // which this comparison would not notice.
    EXPECT_EQ(r.out, cli_help_text());
    for (const char* part :
         {"Usage: clearvane [--scan-json [--details] <folder>]", "--scan-json --details <folder>",
          "\"frees_bytes\"", "\"shared_files\"", "\"project_last_change\"", "--help"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    // "--details" alone after the switch is a folder's name, as it always was.
    const CliRun folder = run_cli({"--scan-json", "--details"});
    // Status 1 and not 2: the word was taken as a folder to scan, and that folder does not exist.
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("Path does not exist: --details"), std::string::npos) << folder.err;
}

TEST(CommandLine, RefusedRootsExitOneWithNothingOnStandardOutput) {
    TempTree t;
    const fs::path file = t.file("f.txt", 1);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {t.path("missing").string(), "Path does not exist: " + t.path("missing").string()},
        {file.string(), "Path is not a folder: " + file.string()},
    };
    for (const auto& [arg, message] : cases) {
        const CliRun r = run_cli({"--scan-json", arg});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Searched for inside the line, because the command writes a prefix such as "clearvane:
        // not found: " before the message.
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

TEST(CommandLine, EmptyResultAndExactOutput) {
    TempTree t;
    // A scan without findings still prints a valid JSON document, an empty array and a newline.
    EXPECT_EQ(run_cli({"--scan-json", t.root().string()}).out, "[]\n");

    t.file_with("p/package.json", "{}");
    const fs::path junk = t.file("p/caf\u00e9/.DS_Store", 7);
    t.file_with("p/caf\u00e9/tsconfig.json", "{}");
    // The second entry is the modification time. 250000 microseconds is .25, which a double holds
    // exactly, so the output can be compared as text.
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 250000}};
    ASSERT_EQ(::utimes(junk.c_str(), times), 0);
    // Whole days, rounded down: at 1700086400 the difference is 86399.75 seconds, which still
    // gives 0.
    const auto age = static_cast<long long>(
        std::floor((static_cast<double>(std::time(nullptr)) - 1700000000.25) / 86400));

    const CliRun r = run_cli({"--scan-json", t.path("p").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The file name holds a real é, while the output spells it as a six-character JSON escape,
    // hence the doubled backslash.
    const std::string path = t.path("p").string() + "/caf\\u00e9/.DS_Store";
    // Comparing the whole text pins the order of members, the indentation and the number formats.
    // The longest path is counted in characters: é takes two bytes in UTF-8, so the byte length is
    // one too many.
    const std::string expected =
        "[\n"
        "  {\n"
        "    \"id\": \"os_junk:" +
        path +
        "\",\n"
        "    \"path\": \"" +
        path +
        "\",\n"
        "    \"name\": \".DS_Store\",\n"
        "    \"rule_key\": \"os_junk\",\n"
        "    \"category\": \"OS metadata files\",\n"
        "    \"risk\": \"Low Risk\",\n"
        "    \"item_type\": \"File\",\n"
        "    \"size_bytes\": 7,\n"
        "    \"file_count\": 1,\n"
        "    \"modified_ts\": 1700000000.25,\n"
        "    \"age_days\": " +
        std::to_string(age) +
        ",\n"
        "    \"reason\": \"Generated operating-system metadata files.\",\n"
        "    \"selected\": false,\n"
        "    \"long_path_warning\": false,\n"
        "    \"long_path_note\": \"\",\n"
        "    \"longest_path_chars\": " +
        std::to_string(junk.string().size() - 1) +
        ",\n"
        "    \"long_path_truncated\": false\n"
        "  }\n"
        "]\n";
    EXPECT_EQ(r.out, expected);
}

TEST(CommandLine, DetailsAddThreeMembersAfterTheUsualOnes) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    const fs::path junk = t.file("p/caf\u00e9/.DS_Store", 7);
    const fs::path marker = t.file_with("p/caf\u00e9/tsconfig.json", "{}");
    struct timeval folder_time[2] = {{1700000100, 0}, {1700000100, 0}};
    // The marker is 100.5 seconds newer than its folder, so the two cannot be confused. The junk
    // file keeps its time of creation, newer than both, so the expected value also shows that the
    // junk does not count as a project change.
    struct timeval marker_time[2] = {{1700000200, 500000}, {1700000200, 500000}};
    ASSERT_EQ(::utimes(marker.c_str(), marker_time), 0);
    // Set after both files exist, because creating an entry updates the folder's own modification
    // time.
    ASSERT_EQ(::utimes(junk.parent_path().c_str(), folder_time), 0);
    struct stat sb {};
    ASSERT_EQ(::stat(junk.c_str(), &sb), 0);

    const CliRun plain = run_cli({"--scan-json", t.path("p").string()});
    const CliRun details = run_cli({"--scan-json", "--details", t.path("p").string()});
    ASSERT_EQ(details.status, 0) << details.err;
    // Built from the plain output, so the test also shows that "--details" changes nothing before
    // the added members. The last plain member merely gains a comma.
    std::string expected = plain.out;
    const std::string last = "    \"long_path_truncated\": false\n";
    const auto at = expected.find(last);
    ASSERT_NE(at, std::string::npos) << expected;
    // The project is the folder holding tsconfig.json; the marker is its newest change.
    expected.replace(at, last.size(),
                     "    \"long_path_truncated\": false,\n"
                     "    \"frees_bytes\": " +
                         std::to_string(static_cast<std::uint64_t>(sb.st_blocks) * 512) +
                         ",\n"
                         "    \"shared_files\": 0,\n"
                         "    \"project_last_change\": 1700000200.5\n");
    EXPECT_EQ(details.out, expected);
}

// "frees_bytes" of the object whose "path" is `path` in the command line's output.
std::uint64_t frees_in_output(const std::string& out, const fs::path& path) {
    // The search for the key starts at the path, so it finds the number of the same object as long
    // as "path" is printed before "frees_bytes".
    const auto object = out.find("\"path\": \"" + path.string() + "\"");
    const std::string key = "\"frees_bytes\": ";
    const auto at = out.find(key, object);
    // A search starting at npos finds nothing, so testing both results afterwards is enough.
    // UINT64_MAX cannot be a real size and makes the caller's comparison fail.
    if (object == std::string::npos || at == std::string::npos) return UINT64_MAX;
    // stoull stops at the first character that is not a digit, here the comma after the number.
    return std::stoull(out.substr(at + key.size()));
}

TEST(CommandLine, DetailsOfAPackageStoreInstallAgreeWithDu) {
    TempTree t;
    const auto f = testing::make_store_fixture(t);
    const CliRun r = run_cli({"--scan-json", "--details", f.workspace.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto du = testing::du_bytes({f.store, f.a_modules, f.b_modules});
    // Ends the test before the indexes below could run past the end. They follow the order of the
    // folders passed in: 1 and 2 are the two module folders.
    ASSERT_EQ(du.size(), 3u);
    EXPECT_EQ(frees_in_output(r.out, f.a_modules), du[1]);
    EXPECT_EQ(frees_in_output(r.out, f.b_modules), du[2]);
    EXPECT_NE(r.out.find("\"shared_files\": " + std::to_string(f.store_files) + ","),
              std::string::npos);
}

TEST(CommandLine, RelativeRootsStayRelative) {
    TempTree t;
    t.file_with("w/package.json", "{}");
    t.file("w/node_modules/x.js", 3);
    t.file("w/a/b/__pycache__/m.pyc", 2);
    // From here "." means the folder w. The expected paths are relative to it and carry no leading
    // "./".
    CurrentDir here(t.path("w"));
    const CliRun dot = run_cli({"--scan-json", "."});
    EXPECT_NE(dot.out.find("\"path\": \"node_modules\","), std::string::npos) << dot.out;
    EXPECT_NE(dot.out.find("\"path\": \"a/b/__pycache__\","), std::string::npos);
    // The doubled and the trailing slash vanish from the printed path, as does the leading "./".
    const CliRun odd = run_cli({"--scan-json", "./a//b/"});
    EXPECT_NE(odd.out.find("\"path\": \"a/b/__pycache__\","), std::string::npos) << odd.out;
    // Resolved-path de-duplication is not confused by the relative spelling.
    EXPECT_EQ(dot.out.find("\"path\": \"./"), std::string::npos);
}

TEST(CommandLine, NamesThatAreNotUtf8StayValidAscii) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.dir("p");
    // The byte 0xff never occurs in valid UTF-8. It is expected back as the escape of the lone
    // surrogate U+DCFF, which is 0xDC00 plus the byte, so the original name can be recovered.
    std::ofstream(t.root() / "p" / std::string("bad\xff.log")) << "x";
    const CliRun r = run_cli({"--scan-json", t.path("p").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("bad\\udcff.log"), std::string::npos) << r.out;
    // unsigned char matters: where char is signed, bytes from 0x80 up would be negative and pass
    // the test.
    for (unsigned char c : r.out) EXPECT_LT(c, 0x80);
}

TEST(CommandLine, ProcessExitStatusAndStreams) {
    TempTree t;
    // The quotes keep the path one word for the shell, and the redirection leaves just standard
    // output to read.
    const std::string cmd = std::string(CLEARVANE_BINARY) + " --scan-json '" +
                            t.path("nope").string() + "' 2>/dev/null";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    // pclose returns a wait status, from which WEXITSTATUS takes the exit code the shell passed on
    // from the binary.
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out, "");
}

// Three ways for a write to fail: /dev/full reports a full device, a closed descriptor is invalid,
// and a pipe without a reader gives EPIPE.
enum class StdoutSetup { dev_full, closed, broken_pipe };

// Runs the real binary with standard output set up as asked; returns (status, stderr).
std::pair<int, std::string> run_binary_with_stdout(const std::vector<std::string>& args,
                                                   StdoutSetup setup) {
    int err_pipe[2];
    // -1 marks the pipe as not created, which the parent tests before closing its ends.
    int out_pipe[2] = {-1, -1};
    if (::pipe(err_pipe) != 0) return {-1, ""};
    if (setup == StdoutSetup::broken_pipe && ::pipe(out_pipe) != 0) return {-1, ""};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err_pipe[1], 2);
        ::close(err_pipe[0]);
        ::close(err_pipe[1]);
        switch (setup) {
            case StdoutSetup::dev_full: {
                const int fd = ::open("/dev/full", O_WRONLY);
                ::dup2(fd, 1);
                break;
            }
            case StdoutSetup::closed:
                ::close(1);
                break;
            case StdoutSetup::broken_pipe:
                ::signal(SIGPIPE, SIG_IGN);  // kept across exec: writes fail with EPIPE
                ::dup2(out_pipe[1], 1);
                ::close(out_pipe[0]);
                ::close(out_pipe[1]);
                break;
        }
        // The pointers refer to the strings in args, which stay in place until execv replaces the
        // process. The list must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(CLEARVANE_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(CLEARVANE_BINARY, argv.data());
        // Reached when execv fails. _Exit skips the exit handlers and buffered output copied from
        // the test process, and 127 is the shell's code for a command that cannot be run.
        std::_Exit(127);
    }
    ::close(err_pipe[1]);
    // The parent's read end must go too; while one copy is open, the child's writes would not fail
    // with EPIPE.
    if (out_pipe[0] >= 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
    }
    std::string err;
    char buf[512];
    ssize_t n;
    // Read to the end before waiting: a child that filled the pipe would block, and waiting for it
    // first would hang. The end comes once the last write end is closed.
    while ((n = ::read(err_pipe[0], buf, sizeof buf)) > 0)
        err.append(buf, static_cast<std::size_t>(n));
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal is given as 128 plus its number, as shells do. A binary killed by SIGPIPE
    // would show as 141 and not pass for status 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
}

TEST(CommandLine, OutputThatCannotBeWrittenFailsTheCommand) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.file("p/node_modules/x.js", 3);
    for (const StdoutSetup setup :
         {StdoutSetup::dev_full, StdoutSetup::closed, StdoutSetup::broken_pipe}) {
        // Each setup must give the same status and message, so a script can rely on the status
        // however the output was lost.
        const auto [status, err] =
            run_binary_with_stdout({"--scan-json", t.path("p").string()}, setup);
        EXPECT_EQ(status, 1) << static_cast<int>(setup) << " " << err;
        EXPECT_NE(err.find("clearvane: error: could not write the results to standard output"),
                  std::string::npos)
            << static_cast<int>(setup) << " " << err;
    }
}

TEST(CommandLine, UnreadableRootIsRefusedAndUnreadableFoldersAreCounted) {
    TempTree t;
    t.file_with("p/package.json", "{}");
    t.file("p/node_modules/x.js", 3);
    t.file("p/a/locked/f", 1);
    t.file("p/node_modules/shut/y.js", 2);
    t.file("q/f", 1);
    // Permissions are taken away after the files are in place, as an unprivileged process could
    // not create them afterwards.
    for (const char* folder : {"p/a/locked", "p/node_modules/shut", "q"})
        ASSERT_EQ(::chmod(t.path(folder).c_str(), 0), 0);
    // Root ignores permission bits, so the scans need an unprivileged user. Each check returns its
    // own number, and the comparison at the end shows which one failed.
    const int status = run_unprivileged(t, [&] {
        const CliRun locked = run_cli({"--scan-json", t.path("q").string()});
        if (locked.status != 1 || !locked.out.empty()) return 1;
        if (locked.err !=
            "clearvane: refused: Path is not readable: " + t.path("q").string() + "\n")
            return 2;
        const CliRun partial = run_cli({"--scan-json", t.path("p").string()});
        if (partial.status != 0) return 3;
        // The two are p/a/locked and p/node_modules/shut; q lies outside the scanned folder.
        // Unreadable folders below the root are reported but leave the status at 0.
        if (partial.err != "clearvane: 2 folders could not be read\n") return 4;
        // 3 bytes is x.js alone. The 2 bytes of y.js sit in the shut folder and are not counted.
        if (partial.out.find("\"size_bytes\": 3,") == std::string::npos) return 5;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(CommandLine, ControlCharactersOfAPathAreEscapedOnStandardError) {
    TempTree t;
    // Holds a newline, an escape sequence, DEL, the control character U+009B in its two bytes, a
    // byte that is not UTF-8, and é. The expected line escapes U+009B once by its code point, the
    // stray byte by its value, and leaves é as it is.
    const std::string hostile = t.path("x").string() + "\n\x1b[2J\x7f\xc2\x9b\xff\u00e9";
    const CliRun r = run_cli({"--scan-json", hostile});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "clearvane: not found: Path does not exist: " + t.path("x").string() +
                         "\\x0a\\x1b[2J\\x7f\\x9b\\xff\u00e9\n");
}

}  // namespace
}  // namespace clearvane
