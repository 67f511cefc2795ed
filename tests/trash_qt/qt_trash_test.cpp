/*
 * Tests the move to the Trash against real folders and the information files written beside the
 * trashed items. The fixture redirects the home, the data location and the current folder into one
 * temporary tree, so each test finds its Trash at data/Trash and can inspect it directly. Tests
 * call move_to_trash_qt themselves, apart from one that goes through the cleanup worker and one
 * that checks trash locations without moving anything.
 */
#include "trash_qt/qt_trash.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "cleanup/run.hpp"
#include "platform/path_text.hpp"
#include "support/temp_tree.hpp"

namespace clearvane::testing {
namespace {

namespace fs = std::filesystem;

// HOME and XDG_DATA_HOME inside a temp tree, and the current folder moved there
// too, so a stray "files" folder would show up where the test can see it.
class TrashFixture : public ::testing::Test {
  protected:
    // Members are built in the order they are declared, so tree_ must stay first: home_ and data_
    // take their paths from it. On the way out the environment is restored before the tree is
    // removed.
    TrashFixture()
        : home_("HOME", path_to_text(tree_.dir("home"))),
          data_("XDG_DATA_HOME", path_to_text(tree_.path("data"))),
          old_cwd_(fs::current_path()) {
        fs::current_path(tree_.dir("cwd"));
    }
    // Leaves the tree before tree_ is destroyed; Windows, for one, refuses to remove a folder that
    // is some process's current one.
    ~TrashFixture() override { fs::current_path(old_cwd_); }

    // On Linux the home Trash is the "Trash" folder inside XDG_DATA_HOME, with the items in files
    // and their records in info.
    fs::path trash() const { return tree_.path("data/Trash"); }

    std::string trashinfo_of(const std::string& name) const {
        return read_file_bytes(trash() / "info" / path_from_text(name + ".trashinfo"));
    }

    // Percent-encodes the UTF-8 bytes but keeps "/" as it is, so "/ws/with space" becomes
    // "/ws/with%20space".
    static std::string encoded(const fs::path& path) {
        return QUrl::toPercentEncoding(QString::fromStdString(path_to_text(path)), "/")
            .toStdString();
    }

    bool cwd_untouched() const { return fs::is_empty(tree_.path("cwd")); }

    TempTree tree_;
    ScopedEnv home_;
    ScopedEnv data_;
    fs::path old_cwd_;
};

TEST_F(TrashFixture, FolderGoesIntoTheTrashRestorably) {
    tree_.file_with("ws/app/package.json", "{}");
    const fs::path dist = tree_.dir("ws/app/dist");
    tree_.file_with("ws/app/dist/main.js", "console.log(1);");
    ASSERT_FALSE(fs::exists(tree_.path("data")));  // the data location is created on demand

    const TrashOutcome outcome = move_to_trash_qt(dist);
    ASSERT_TRUE(outcome.ok) << outcome.error_text;
    EXPECT_FALSE(fs::exists(dist));
    EXPECT_EQ(read_file_bytes(trash() / "files" / "dist" / "main.js"), "console.log(1);");
    const std::string info = trashinfo_of("dist");
    EXPECT_NE(info.find("[Trash Info]\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Path=" + encoded(dist) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);
    EXPECT_TRUE(cwd_untouched());
}

TEST_F(TrashFixture, ThroughTheCleanupRunTheResultSaysMoved) {
    tree_.file_with("ws/app/package.json", "{}");
    tree_.file_with("ws/app/dist/main.js", "x");
    CleanupItem item;
    item.path = path_to_text(tree_.path("ws/app/dist"));
    item.rule_key = "generic_build";
    item.item_type = ItemKind::folder;
    CleanupRunOutcome outcome;
    CleanupWorkerHooks hooks;
    // The hooks capture outcome by reference, so it has to outlive the run. It is read right after
    // run_cleanup_worker returns, which relies on done being called before that.
    hooks.done = [&](CleanupRunOutcome o) { outcome = std::move(o); };
    hooks.log_event = [](const std::string&, const nlohmann::ordered_json&) {};
    install_qt_trash();
    run_cleanup_worker({item}, tree_.path("ws"), platform_recycle_transfer(), hooks);
    // The trash function is shared by the whole program. It is reset ahead of the assertions
    // because a failed ASSERT leaves the test at once and would let the Qt one reach later tests.
    set_trash_function(nullptr);
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].status, CleanupStatus::moved) << outcome.results[0].note;
    EXPECT_EQ(outcome.results[0].note, "Moved to Trash.");
    EXPECT_TRUE(fs::exists(trash() / "files" / "dist" / "main.js"));
}

TEST_F(TrashFixture, AwkwardNamesKeepTheirExactOriginalPath) {
    // The names differ from each other, so each keeps its own name in the one Trash they share and
    // can be looked up by it.
    const std::vector<std::string> names = {"with space", "quote\"d", "new\nline", "-leading-dash",
                                            "caf\xC3\xA9"};
    for (const auto& name : names) {
        const fs::path item = tree_.file_with("ws/" + name, "x");
        const TrashOutcome outcome = move_to_trash_qt(item);
        ASSERT_TRUE(outcome.ok) << name << ": " << outcome.error_text;
        EXPECT_FALSE(fs::exists(item)) << name;
        EXPECT_TRUE(fs::exists(trash() / "files" / path_from_text(name))) << name;
        const std::string info = trashinfo_of(name);
        // The information file is read line by line, so the break in "new\nline" has to arrive as
        // %0A; written raw it would cut the path short.
        const std::string path_line = "Path=" + encoded(item) + "\n";
        EXPECT_NE(info.find(path_line), std::string::npos) << name << "\n" << info;
        // The recorded original path decodes back to the exact name.
        EXPECT_EQ(
            QByteArray::fromPercentEncoding(QByteArray::fromStdString(encoded(item))).toStdString(),
            path_to_text(item));
    }
    EXPECT_TRUE(cwd_untouched());
}

TEST_F(TrashFixture, NameThatIsNotTextIsLeftInPlace) {
    // The bytes E9 and FF do not form valid UTF-8. A lossy decoder turns each into U+FFFD, which
    // is EF BF BD in UTF-8, and so arrives at the sibling's name below.
    const fs::path odd = tree_.file_with("ws/raw\xE9\xFF", "x");
    // A sibling spelled the way a lossy decoder would read the name must not be hit.
    const fs::path lookalike = tree_.file_with("ws/raw\xEF\xBF\xBD\xEF\xBF\xBD", "other");
    const TrashOutcome outcome = move_to_trash_qt(odd);
    EXPECT_FALSE(outcome.ok);
    // The reason is checked too, so that a failure from some other cause does not pass for the
    // refusal.
    EXPECT_NE(outcome.error_text.find("left it in place"), std::string::npos) << outcome.error_text;
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_EQ(read_file_bytes(lookalike), "other");
}

TEST_F(TrashFixture, TrashThatCannotBeCreatedFailsAndLeavesEverythingInPlace) {
    // Tests run as root, so a file in the way is what makes the Trash unusable.
    tree_.file_with("data/Trash", "not a folder");
    const fs::path dist = tree_.dir("ws/app/dist");
    tree_.file_with("ws/app/dist/main.js", "x");
    const TrashOutcome outcome = move_to_trash_qt(dist);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error_text.find("is not a folder"), std::string::npos) << outcome.error_text;
    EXPECT_EQ(read_file_bytes(dist / "main.js"), "x");
    // The blocking file must survive as well: making room for a Trash by replacing it would
    // destroy data.
    EXPECT_EQ(read_file_bytes(trash()), "not a folder");
    EXPECT_TRUE(cwd_untouched());
}

TEST_F(TrashFixture, VanishedPathFails) {
    // path() just forms the name, so neither ws nor the item in it exists.
    const TrashOutcome outcome = move_to_trash_qt(tree_.path("ws/missing"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(cwd_untouched());
}

TEST(TrashLocationTest, OnlyAbsolutePlacesInsideATrashCount) {
    TempTree tree;
    const fs::path data = tree.dir("data");
    // The information files are empty and the items under files are not created, so the accepted
    // cases show that the place and the presence of the record decide, not the contents.
    tree.file_with("data/Trash/info/a.trashinfo", "");
    tree.file_with("vol/.Trash-1000/info/b.trashinfo", "");
    tree.file_with("vol/.Trash/0/info/c.trashinfo", "");
    // This record exists so that cwd/files/d fails because of where it lies and not for want of an
    // information file.
    tree.file_with("cwd/info/d.trashinfo", "");
    const struct {
        fs::path location;
        bool plausible;
    } cases[] = {
        {data / "Trash/files/a", true},
        {tree.path("vol/.Trash-1000/files/b"), true},
        {tree.path("vol/.Trash/0/files/c"), true},
        {fs::path("files/a"), false},                // relative: the current-folder fallback
        {tree.path("cwd/files/d"), false},           // a "files" folder that is no Trash
        {data / "Trash/files/missing-info", false},  // no information file beside it
        {tree.path("vol/.Trash-abc/files/b"), false},
        {data / "Trash/other/a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trash_location_is_plausible(c.location, data), c.plausible) << c.location;
    }
}

}  // namespace
}  // namespace clearvane::testing
