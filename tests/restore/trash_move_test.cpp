// The freedesktop Trash move: where items go, what the information file says, and that the
// rename happens relative to the folder that was checked, whatever is swapped in by name.
#include "restore/trash_move.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "restore/trash_entries.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;

// HOME and XDG_DATA_HOME both point into a temporary tree, which keeps the home Trash inside the
// test. The home folder is created, but "data" is only named, so the move has to create the Trash
// itself.
class TrashMoveTest : public ::testing::Test {
  protected:
    TrashMoveTest()
        : home_("HOME", path_to_text(tree_.dir("home"))),
          data_("XDG_DATA_HOME", path_to_text(tree_.path("data"))) {
        tree_.dir("ws");
    }
    // Hooks set by the tests capture locals by reference and must not stay installed once a test
    // is over.
    ~TrashMoveTest() override { set_last_step_hook({}); }

    fs::path ws() const { return tree_.path("ws"); }
    fs::path trash() const { return tree_.path("data/Trash"); }

    // "ws/<project>/dist" holding main.js, in a Node project.
    fs::path project_dist(const std::string& project) const {
        tree_.file_with("ws/" + project + "/package.json", "{}");
        tree_.file_with("ws/" + project + "/dist/main.js", "console.log(1);");
        return tree_.path("ws/" + project + "/dist");
    }

    // The entries the restore side finds for an original path.
    static std::vector<TrashEntry> restore_side_entries(const fs::path& original) {
        // Looks through the folders that the restore would search for this path and keeps entries
        // whose recorded original equals it exactly. The tests thereby check that the move and the
        // restore agree on location and path encoding.
        std::vector<TrashEntry> found;
        for (const auto& folder : trash_folders_for(original)) {
            for (auto& entry : entries_in_trash_folder(folder)) {
                if (entry.original == original) found.push_back(entry);
            }
        }
        return found;
    }

    // Declared first because both environment overrides take their paths from it during
    // construction.
    TempTree tree_;
    ScopedEnv home_;
    ScopedEnv data_;
};

TEST_F(TrashMoveTest, FolderGoesIntoTheHomeTrashWhereTheRestoreFindsIt) {
    const fs::path dist = project_dist("app");
    ASSERT_FALSE(fs::exists(tree_.path("data")));  // created on demand

    const TrashOutcome outcome = move_to_freedesktop_trash(dist, ws());
    ASSERT_TRUE(outcome.ok) << outcome.error_text;
    EXPECT_FALSE(fs::exists(dist));
    EXPECT_EQ(outcome.location, path_to_text(trash() / "files" / "dist"));
    EXPECT_EQ(read_file_bytes(trash() / "files" / "dist" / "main.js"), "console.log(1);");
    const std::string info = read_file_bytes(trash() / "info" / "dist.trashinfo");
    // The text is compared only up to "DeletionDate=", since the date itself varies from run to
    // run.
    EXPECT_EQ(
        info.rfind(
            "[Trash Info]\nPath=" + trashinfo_path_text(path_to_text(dist)) + "\nDeletionDate=", 0),
        0u)
        << info;
    // Masked to the permission bits, the Trash folder must be 0700: open to its owner and to
    // nobody else.
    EXPECT_EQ(fs::status(trash()).permissions() & fs::perms::all, fs::perms::owner_all);

    const auto found = restore_side_entries(dist);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(path_to_text(found[0].stored), outcome.location);
    EXPECT_TRUE(found[0].deleted_at.has_value());
}

TEST_F(TrashMoveTest, AwkwardNamesAndRepeatedNamesKeepTheirExactOriginalPath) {
    // Besides quoting and newline cases, the list has bytes that are not valid UTF-8 and a name of
    // 250 characters. With ".trashinfo" added that makes 260, above the usual limit of 255 bytes,
    // so the Trash name has to be shorter while Path keeps the full one.
    const std::vector<std::string> names = {
        "with space",  "quote\"d",    "new\nline",          "100%",
        "caf\xC3\xA9", "raw\xE9\xFF", std::string(250, 'n')};
    for (const auto& name : names) {
        for (int round = 0; round < 2; ++round) {  // the second one needs another Trash name
            const fs::path item = tree_.file_with("ws/" + name, "round " + std::to_string(round));
            const TrashOutcome outcome = move_to_freedesktop_trash(item, ws());
            ASSERT_TRUE(outcome.ok) << name << ": " << outcome.error_text;
            EXPECT_FALSE(fs::exists(item)) << name;
            const auto found = restore_side_entries(item);
            // Earlier entries stay in the Trash, so round 0 finds one entry for the path and round
            // 1 finds two.
            ASSERT_EQ(found.size(), static_cast<std::size_t>(round + 1)) << name;
            // Both rounds share one original path; the content proves that the reported location
            // belongs to this round's item.
            EXPECT_EQ(read_file_bytes(path_from_text(outcome.location)),
                      "round " + std::to_string(round));
        }
    }
    // Bytes are escaped one by one: the space becomes %20, the two bytes of the accented letter
    // %C3%A9 and the percent sign %25, while "/" and "~" stay as they are.
    EXPECT_EQ(trashinfo_path_text("/ws/a b/caf\xC3\xA9%~x"), "/ws/a%20b/caf%C3%A9%25~x");
}

// The test seam swaps the item's parent for a link to a folder elsewhere after every check
// by name has passed: the folder that was checked still goes, and nothing from elsewhere.
TEST_F(TrashMoveTest, ALinkSwappedInAtTheLastStepMovesNothingFromElsewhere) {
    const fs::path dist = project_dist("app");
    // Has the same "app/dist" layout as the project, so a rename by full path after the swap would
    // succeed and take this file.
    tree_.file_with("elsewhere/app/dist/precious.txt", "keep");
    set_last_step_hook([&](const fs::path&) {
        fs::rename(tree_.path("ws/app"), tree_.path("ws/app.real"));
        fs::create_directory_symlink(tree_.path("elsewhere/app"), tree_.path("ws/app"));
    });
    const TrashOutcome outcome = move_to_freedesktop_trash(dist, ws());
    set_last_step_hook({});
    ASSERT_TRUE(outcome.ok) << outcome.error_text;
    EXPECT_EQ(read_file_bytes(tree_.path("elsewhere/app/dist/precious.txt")), "keep");
    // The real folder now goes by "app.real"; dist being gone from there shows that the move
    // followed the checked folder and not its name.
    EXPECT_FALSE(fs::exists(tree_.path("ws/app.real/dist")));
    EXPECT_EQ(read_file_bytes(path_from_text(outcome.location) / "main.js"), "console.log(1);");
}

TEST_F(TrashMoveTest, ALinkOnTheWayOrInPlaceOfTheScanRootIsRefused) {
    const fs::path dist = project_dist("app");
    tree_.file_with("elsewhere/app/dist/precious.txt", "keep");
    tree_.file_with("elsewhere2/ws/app/dist/precious.txt", "keep");
    fs::rename(tree_.path("ws/app"), tree_.path("ws/app.real"));
    fs::create_directory_symlink(tree_.path("elsewhere/app"), tree_.path("ws/app"));
    TrashOutcome outcome = move_to_freedesktop_trash(dist, ws());
    EXPECT_FALSE(outcome.ok);
    // The link is in place before the call this time, so the checks by name must stop the move and
    // set the refused flag.
    EXPECT_TRUE(outcome.refused);
    EXPECT_NE(outcome.error_text.find("now a link or not a folder"), std::string::npos)
        << outcome.error_text;

    // Now the scan root itself is the link. Everything below "elsewhere2/ws" is made of real
    // folders, so only a check of the root can catch it.
    fs::rename(ws(), tree_.path("ws.real"));
    fs::create_directory_symlink(tree_.path("elsewhere2/ws"), ws());
    outcome = move_to_freedesktop_trash(dist, ws());
    EXPECT_TRUE(outcome.refused) << outcome.error_text;

    // Outside the scan root, nothing is even looked at.
    outcome = move_to_freedesktop_trash(tree_.path("elsewhere/app/dist"), ws());
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.error_text, "Refused: target is outside the folder that was scanned.");

    EXPECT_EQ(read_file_bytes(tree_.path("elsewhere/app/dist/precious.txt")), "keep");
    EXPECT_EQ(read_file_bytes(tree_.path("elsewhere2/ws/app/dist/precious.txt")), "keep");
    EXPECT_FALSE(fs::exists(trash() / "files" / "dist"));
}

TEST_F(TrashMoveTest, AFailedMoveLeavesNoInformationFileAndTheItemInPlace) {
    const fs::path dist = project_dist("app");
    // The item leaves between the information file and the rename.
    set_last_step_hook([&](const fs::path&) { fs::rename(dist, tree_.path("ws/app/dist.moved")); });
    // The information file is written before the rename, so when the rename finds no item, that
    // file has to be removed again. Otherwise the Trash would list an entry without content.
    const TrashOutcome vanished = move_to_freedesktop_trash(dist, ws());
    set_last_step_hook({});
    EXPECT_FALSE(vanished.ok);
    EXPECT_EQ(vanished.error_text, "Path no longer exists.");
    EXPECT_TRUE(names_in(trash() / "info").empty());

    // A Trash that cannot be made (a file in its place) moves nothing.
    const fs::path other = project_dist("web");
    tree_.file_with("data2/Trash", "not a folder");
    // Overrides the fixture's value for the rest of this test; as a local it is destroyed before
    // the fixture's own override.
    ScopedEnv data2("XDG_DATA_HOME", path_to_text(tree_.path("data2")));
    const TrashOutcome unusable = move_to_freedesktop_trash(other, ws());
    EXPECT_FALSE(unusable.ok);
    EXPECT_NE(unusable.error_text.find("is not a folder that Clearvane can use"), std::string::npos)
        << unusable.error_text;
    EXPECT_EQ(read_file_bytes(other / "main.js"), "console.log(1);");
    EXPECT_EQ(read_file_bytes(tree_.path("data2/Trash")), "not a folder");
}

// An item on another file system than the home Trash goes to that volume's own Trash
// ("$topdir/.Trash-$uid"), with its path relative to the volume's top folder.
TEST_F(TrashMoveTest, AnItemOnAnotherDeviceGoesToItsVolumesTrash) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path home_data =
        fs::temp_directory_path() / ("clearvane-trash-home-" + std::to_string(::getpid()));
    fs::create_directories(home_data);
    // Removes the folder on every way out of the test, including the skip and a failed ASSERT,
    // which both return early. The error_code overload keeps a failed removal from throwing out of
    // the destructor.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } remove_home_data{home_data};
    struct stat item_device {};
    struct stat home_device {};
    ::stat(ws().c_str(), &item_device);
    ::stat(home_data.c_str(), &home_device);
    // The per-volume Trash only comes into play when the item and the home Trash have different
    // device numbers.
    if (item_device.st_dev == home_device.st_dev) {
        GTEST_SKIP() << "the temporary folders are on one file system here";
    }
    ScopedEnv data("XDG_DATA_HOME", path_to_text(home_data));
    const fs::path top = volume_top_dir(ws());
    const fs::path volume_trash =
        top / (".Trash-" + std::to_string(static_cast<unsigned long>(::getuid())));
    // The volume's Trash may already belong to the user running the tests, so the end of the test
    // deletes the whole folder only if it was absent here.
    const bool trash_existed = fs::exists(volume_trash);

    const fs::path dist = project_dist("app");
    const TrashOutcome outcome = move_to_freedesktop_trash(dist, ws());
    ASSERT_TRUE(outcome.ok) << outcome.error_text;
    const fs::path stored = path_from_text(outcome.location);
    // Two steps up from ".Trash-1000/files/dist" is ".Trash-1000", for a user id of 1000.
    EXPECT_EQ(stored.parent_path().parent_path(), volume_trash);
    const std::string info_name = path_name_text(stored) + ".trashinfo";
    const std::string info = read_file_bytes(volume_trash / "info" / info_name);
    // With a top folder "/mnt", an item "/mnt/t/ws/app/dist" is recorded as "t/ws/app/dist". The
    // line breaks on both sides make sure that the whole value matches.
    EXPECT_NE(info.find("\nPath=" +
                        trashinfo_path_text(path_to_text(dist.lexically_relative(top))) + "\n"),
              std::string::npos)
        << info;
    // This finds the entry only if the restore side joins the relative path to the volume's top
    // folder again, because the helper compares full original paths.
    const auto found = restore_side_entries(dist);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].stored, stored);

    std::error_code ec;
    // Takes out just this test's item and its information file, leaving other entries in the
    // volume's Trash alone.
    fs::remove_all(stored, ec);
    fs::remove(volume_trash / "info" / info_name, ec);
    if (!trash_existed) fs::remove_all(volume_trash, ec);
}

}  // namespace
}  // namespace clearvane::testing
