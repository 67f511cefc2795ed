/*
 * Drives the results list without a window: which rows are visible, which items are marked, how
 * sorting behaves, and the summary and detail texts built from the items. Items carry their own
 * marks, while the visible rows are a view that rebuild() computes after the items, filter or sort
 * order change, so tests rebuild before they read or toggle rows. The summary is cached and
 * recounted only on a change that it depends on. Code that edits items directly has to report this
 * with items_changed() before asking for the summary again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/insights.hpp"
#include "platform/os.hpp"
#include "support/sample_item.hpp"
#include "support/temp_tree.hpp"
#include "ui_core/results_state.hpp"

namespace clearvane::ui {
namespace {

using testing::make_item;

// item_at_row gives a pointer that is used here without a check, which holds because the row stays
// below row_count().
std::vector<std::string> visible_paths(const ResultsState& state) {
    std::vector<std::string> paths;
    for (int row = 0; row < static_cast<int>(state.row_count()); ++row) {
        paths.push_back(state.item_at_row(row)->path);
    }
    return paths;
}

std::vector<std::string> marked_paths(const ResultsState& state) {
    std::vector<std::string> paths;
    for (const CleanupItem& item : state.marked_items()) paths.push_back(item.path);
    return paths;
}

// Four items with one review, two low and one high risk, 1300 bytes in total. They are listed from
// largest to smallest, so under the default sort row numbers and item indexes agree: 0 is /w/a and
// 3 is /w/d.
ResultsState sample_state() {
    ResultsState state;
    state.set_items({make_item("/w/a", REVIEW_RISK, 500), make_item("/w/b", LOW_RISK, 400),
                     make_item("/w/c", LOW_RISK, 300), make_item("/w/d", HIGH_RISK, 100)});
    state.rebuild();
    return state;
}

TEST(ResultsState, MarkingActsOnVisibleRowsAndSaysWhatItDid) {
    ResultsState state = sample_state();
    FilterValues nothing;
    nothing.search_text = "no such path";
    state.set_filter(nothing);
    state.rebuild();
    // With no visible rows a toggle changes nothing and says so, instead of reporting that 0 items
    // were selected.
    EXPECT_EQ(state.toggle_all_visible(), "No visible items to select.");
    EXPECT_EQ(state.toggle_by_risk(LOW_RISK), "No visible low risk items to select.");

    state.set_filter({});
    // The order is set to ascending path, so the row numbers used below are fixed: row 1 is /w/b.
    state.set_sort(Column::path, false);
    state.rebuild();
    EXPECT_EQ(visible_paths(state), (std::vector<std::string>{"/w/a", "/w/b", "/w/c", "/w/d"}));

    // One low row already marked: the risk toggle marks the rest, then unmarks all of them.
    ASSERT_TRUE(state.toggle_row(1));
    // The message counts the visible low rows, 2, not the one that was newly marked. A toggle
    // unmarks only when all its rows are already marked; here /w/c was not.
    EXPECT_EQ(state.toggle_by_risk(LOW_RISK), "Selected all 2 visible low risk item(s).");
    EXPECT_EQ(marked_paths(state), (std::vector<std::string>{"/w/b", "/w/c"}));
    EXPECT_EQ(state.toggle_by_risk(LOW_RISK), "Deselected all 2 visible low risk item(s).");
    EXPECT_TRUE(state.marked_items().empty());

    // Only what the filter shows is marked; hidden marks survive a toggle of the visible ones
    // and go with "clear".
    FilterValues caution_only;
    caution_only.risk_filter = HIGH_RISK;
    state.set_filter(caution_only);
    state.rebuild();
    // Only /w/d is visible under this filter, so it alone is marked.
    EXPECT_EQ(state.toggle_all_visible(), "Selected all 1 visible item(s).");
    state.set_filter({});
    state.rebuild();
    EXPECT_EQ(marked_paths(state), (std::vector<std::string>{"/w/d"}));
    EXPECT_EQ(state.toggle_by_risk(REVIEW_RISK), "Selected all 1 visible review needed item(s).");
    // /w/d and /w/a are already marked, but two rows are not, so this call completes the selection
    // and the next one removes it.
    EXPECT_EQ(state.toggle_all_visible(), "Selected all 4 visible item(s).");
    EXPECT_EQ(state.toggle_all_visible(), "Deselected all 4 visible item(s).");
    // Marks /w/a, which the caution filter then hides, so that the clearing below has a hidden
    // mark to deal with.
    ASSERT_TRUE(state.toggle_row(0));
    state.set_filter(caution_only);
    state.rebuild();
    state.clear_marks();
    EXPECT_TRUE(state.marked_items().empty()) << "hidden marks are cleared too";
    EXPECT_FALSE(state.toggle_row(1)) << "no such row";
}

TEST(ResultsState, APreviewsMarksComeBackAndMovedItemsLeave) {
    ResultsState state = sample_state();
    // The preview unchecked /w/b and kept /w/c; /w/x was never in the list.
    CleanupItem b = make_item("/w/b", LOW_RISK, 400);
    CleanupItem c = make_item("/w/c", LOW_RISK, 300);
    CleanupItem x = make_item("/w/x", LOW_RISK, 1);
    // /w/b and /w/c are marked in the list first, so the test can tell a mark that was removed
    // from one that was never set.
    state.items()[1].selected = state.items()[2].selected = true;
    c.selected = x.selected = true;
    const std::uint64_t before = state.generation();
    // Marks are matched by path. /w/b comes back unmarked and loses its mark, /w/c keeps it, and
    // /w/x matches nothing and is not added to the list.
    state.take_marks({b, c, x});
    EXPECT_EQ(marked_paths(state), (std::vector<std::string>{"/w/c"}));
    // The generation has to move when marks change, so that a holder of the old number can notice
    // it.
    EXPECT_NE(state.generation(), before);

    EXPECT_FALSE(state.remove_moved({}));
    // The result says whether an item was removed, so an unknown path gives false just as an empty
    // list does.
    EXPECT_FALSE(state.remove_moved({"/w/x"}));
    EXPECT_TRUE(state.remove_moved({"/w/c", "/w/a"}));
    state.rebuild();
    EXPECT_EQ(visible_paths(state), (std::vector<std::string>{"/w/b", "/w/d"}));
    // The mark on /w/c left together with its item.
    EXPECT_TRUE(state.marked_items().empty());
}

TEST(ResultsState, SortByAHeadingReversesOrStartsInTheColumnsDirection) {
    ResultsState state = sample_state();
    EXPECT_EQ(state.sort_column(), Column::size);
    EXPECT_TRUE(state.sort_desc());
    // Sorting again by the current column reverses it, here from descending to ascending.
    state.sort_by(Column::size);
    EXPECT_FALSE(state.sort_desc());
    // A new column begins in its own direction and does not take over the last one: path starts
    // ascending, age below starts descending.
    state.sort_by(Column::path);
    EXPECT_FALSE(state.sort_desc());
    state.rebuild();
    EXPECT_EQ(visible_paths(state), (std::vector<std::string>{"/w/a", "/w/b", "/w/c", "/w/d"}));
    state.sort_by(Column::path);
    state.rebuild();
    EXPECT_EQ(visible_paths(state), (std::vector<std::string>{"/w/d", "/w/c", "/w/b", "/w/a"}));
    state.sort_by(Column::age);
    EXPECT_TRUE(state.sort_desc());
}

TEST(ResultsState, SummaryIsCountedAgainOnlyWhenSomethingItShowsChanged) {
    ResultsState state = sample_state();
    bool changed = false;
    // The returned reference is kept as a pointer to read several fields; it is fetched again
    // further down, after the state has changed.
    const ResultsSummary* summary = &state.summary(ScanMode::recommended, false, &changed);
    EXPECT_TRUE(changed);
    // 500 + 400 + 300 + 100 = 1300 bytes, and 1300 / 1024 gives 1.27 KB.
    EXPECT_EQ(summary->line, "4 items \u2022 1.27 KB found \u2022 0 selected \u2022 0 B selected");
    EXPECT_EQ(summary->found, "4");
    EXPECT_EQ(summary->size, "1.27 KB");
    EXPECT_EQ(summary->selected, "0 / 0 B");
    EXPECT_EQ(summary->risk_mix, "2 low \u2022 1 review \u2022 1 caution");
    EXPECT_EQ(summary->guidance,
              recommendation_for_items(std::as_const(state).items(), ScanMode::recommended, false));
    EXPECT_EQ(summary->marked, 0u);

    FilterValues low_only;
    low_only.risk_filter = LOW_RISK;
    state.set_filter(low_only);
    state.rebuild();
    state.summary(ScanMode::recommended, false, &changed);
    // Found items and sizes cover the whole list and not just the visible rows, so a filter leaves
    // them valid. The visible count is a separate text and does follow the filter.
    EXPECT_FALSE(changed) << "a filter change alone does not recount";
    EXPECT_EQ(state.visible_text(), "2 visible");
    state.set_filter({});
    state.rebuild();

    struct Step {
        const char* what;
        std::function<void()> change;
        ScanMode mode;
        bool caution;
    };
    // The steps build on each other and each differs from the one before in a single thing. The
    // last repeats the mode and switch of the third, so only invalidate_summary() can cause its
    // recount.
    const Step steps[] = {
        {"a mark", [&] { state.toggle_row(0); }, ScanMode::recommended, false},
        {"the mode", [] {}, ScanMode::comprehensive, false},
        {"the Caution switch", [] {}, ScanMode::comprehensive, true},
        {"a new scan starting", [&] { state.invalidate_summary(); }, ScanMode::comprehensive, true},
    };
    for (const Step& step : steps) {
        step.change();
        state.summary(step.mode, step.caution, &changed);
        EXPECT_TRUE(changed) << step.what;
    }
    summary = &state.summary(ScanMode::comprehensive, true, &changed);
    EXPECT_FALSE(changed);
    // The mark from the first step is row 0, which is /w/a with 500 bytes under the default sort
    // by size.
    EXPECT_EQ(summary->selected, "1 / 500 B");
    EXPECT_EQ(summary->marked, 1u);

    state.items()[3].long_path_warning = true;
    // The line above writes straight into an item, so the state has to be told; the mode and
    // switch passed next are unchanged and give no reason to recount.
    state.items_changed();
    EXPECT_EQ(state.summary(ScanMode::comprehensive, true).risk_mix,
              "2 low \u2022 1 review \u2022 1 caution \u2022 1 long-path");
    state.clear();
    EXPECT_EQ(state.summary(ScanMode::comprehensive, true).guidance,
              recommendation_for_items({}, ScanMode::comprehensive, true));
    EXPECT_EQ(state.visible_text(), "0 visible");
}

TEST(ResultsState, DetailTextSaysWhetherThePathIsStillThere) {
    testing::TempTree tree;
    tree.dir("w/__pycache__");
    CleanupItem item = make_item(tree.path("w/__pycache__").string(), LOW_RISK, 2048, 1);
    // Four digits, so that the thousands separator in "1,234 files" is tested too.
    item.file_count = 1234;
    const std::string present = item_detail_text(item);
    // The whole text is compared, which also shows that an existing path gets no status line. The
    // length is taken from the item because the temporary folder's path differs between runs.
    EXPECT_EQ(present,
              "Python cache artifacts \u2022 Low Risk \u2022 Folder \u2022 2.00 KB \u2022 "
              "1,234 files \u2022 1 day old\n"
              "Why flagged: Generated for the test\n"
              "Path length: " +
                  std::to_string(item.path.size()) +
                  " chars\n"
                  "Path safety: scan-time check looks OK. The final dry-run preview "
                  "revalidates this item before cleanup.\n"
                  "Path: " +
                  item.path);

    item.path = tree.path("w/gone").string();
    EXPECT_NE(item_detail_text(item).find("Current status: source path no longer exists."),
              std::string::npos);

    item.long_path_warning = true;
    item.long_path_note = "Some paths exceed 240 characters";
    const std::string long_path = item_detail_text(item, true);
    // The note is added to the path-length line after a bullet, so both are matched together with
    // the end of the line.
    EXPECT_NE(long_path.find(" chars \u2022 Some paths exceed 240 characters\n"),
              std::string::npos);
    EXPECT_NE(long_path.find("Path safety: review the path-length note below."), std::string::npos);
}

TEST(ResultsState, InspectorSaysWhatTheItemFreesAndHowLongItsProjectIsIdle) {
    testing::TempTree home;
    // HOME is set to the tree so that the store path below it can be shortened to "~" in a known
    // way.
    const testing::ScopedEnv home_env("HOME", home.root().string());
    CleanupItem item = make_item(home.path("code/app/node_modules").string(), REVIEW_RISK,
                                 2254857830, 3, "node_modules");
    item.space_counted = true;
    // 41943040 is 40 * 1024 * 1024, shown as 40.00 MB. It is far below the item's 2.10 GB, so the
    // text has to explain the difference by the shared files.
    item.frees_bytes = 41943040;
    item.shared_files = 9812;
    item.shared_with = home.path(".local/share/pnpm/store/v3").string();
    // This is the direct parent of node_modules, so the text does not name the project's folder.
    // Zero idle days reads as "in active use (changed today)".
    item.project_path = home.path("code/app").string();
    item.project_idle_days = 0;
    item.project_last_change = 1700000000;
    // The system's word for the bin; only a POSIX home folder is shortened to "~".
    const std::string bin = is_windows() ? "Recycle Bin" : "Trash";
    const std::string store_shown =
        is_windows() ? item.shared_with : "~/.local/share/pnpm/store/v3";
    const std::string pnpm = item_detail_text(item, true);
    EXPECT_NE(
        pnpm.find("\nOn disk: 2.10 GB, of which 40.00 MB freed once the " + bin +
                  " is emptied: 9,812 files are hard links shared with files outside this "
                  "folder, e.g. " +
                  store_shown + " \u2022 project in active use (changed today).\nPath length: "),
        std::string::npos)
        << pnpm;

    // The project's folder is named when it is not the one the item sits in.
    item.shared_files = 1;
    // With no known partner path the "e.g." part is dropped, and a count of 1 switches the
    // sentence to the singular.
    item.shared_with.clear();
    item.project_idle_days = 143;
    item.project_path = "/elsewhere/app";
    const std::string idle = item_detail_text(item, true);
    // The date is built with the program's own formatter, so this check covers the sentence around
    // it and not the date format.
    EXPECT_NE(idle.find("freed once the " + bin +
                        " is emptied: 1 file is a hard link shared with "
                        "files outside this folder \u2022 project idle 143 days (last change " +
                        format_modified_text(1700000000) + " in /elsewhere/app).\n"),
              std::string::npos)
        << idle;

    // A single file has no "outside this folder", so its hard link is described as shared with
    // another name.
    item.item_type = ItemKind::file;
    EXPECT_NE(item_detail_text(item, true)
                  .find("emptied: the file is a hard link shared with another name \u2022 project"),
              std::string::npos);
    // Without shared files the line becomes a plain "frees about" estimate, and -1 idle days
    // leaves out the project part.
    item.shared_files = 0;
    item.project_idle_days = -1;
    const std::string plain = item_detail_text(item, true);
    EXPECT_NE(plain.find("\nOn disk: frees about 40.00 MB once the " + bin +
                         " is emptied.\nPath "
                         "length: "),
              std::string::npos)
        << plain;
    // With no counted space there is no "On disk" line to join, so the project part starts a line
    // of its own with a capital letter.
    item.space_counted = false;
    item.project_idle_days = 2;
    EXPECT_NE(item_detail_text(item, true).find("\nProject idle 2 days (last change "),
              std::string::npos);
}

TEST(ResultsState, ReclaimableSaysWhatIsFreedOnlyWhenItDiffers) {
    ResultsState state = sample_state();
    EXPECT_EQ(state.summary(ScanMode::recommended, false).size, "1.27 KB");
    for (CleanupItem& item : state.items()) {
        item.space_counted = true;
        // Freed and found are equal here, so the size text stays as it was before the space was
        // counted.
        item.frees_bytes = item.size_bytes;
    }
    state.items_changed();
    EXPECT_EQ(state.summary(ScanMode::recommended, false).size, "1.27 KB");
    state.items()[0].frees_bytes = 8192;
    state.items_changed();
    // The freed total is 8192 + 400 + 300 + 100 = 8992 bytes, or 8.78 KB. It now differs from the
    // 1.27 KB found, so both are shown.
    EXPECT_EQ(state.summary(ScanMode::recommended, false).size, "1.27 KB (frees 8.78 KB)");
}

}  // namespace
}  // namespace clearvane::ui
