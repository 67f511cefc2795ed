/*
 * Drives the main window through its table, filter fields, buttons and actions, and checks what
 * the user would see. Most tests open a window, pass made-up items to finish_scan in place of a
 * real scan, then act and read the model, labels or status text. Two states must be kept apart:
 * the highlighted row, which feeds the inspector and the row actions, and the marks on items,
 * which decide what cleanup would take. Marks belong to the items in the full list, so they
 * outlive sorting and filtering.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "ui/detail_text.hpp"
#include "ui/results_model.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

using ui::ClearvaneApp;
using ui::Column;

// Sizes fall from 5000 to 1000 bytes, so list order and the size-descending table order agree and
// index i is also row i after a scan. The total is 15000 bytes. Ages follow a different order, and
// -1 stands for unknown. The paths need not exist for tests that never look at the disk.
std::vector<CleanupItem> sample_items() {
    return {make_item("/w/a/node_modules", REVIEW_RISK, 5000, 40, "node_modules"),
            make_item("/w/b/__pycache__", LOW_RISK, 4000, 3),
            make_item("/w/c/tmp", HIGH_RISK, 3000, -1, "project_temp_folders"),
            make_item("/w/d/.pytest_cache", LOW_RISK, 2000, 9),
            make_item("/w/e/dist", REVIEW_RISK, 1000, 1, "generic_build")};
}

// Fetches the visible order afresh on each call, so it can be used again after any sort or filter
// change.
std::vector<std::string> table_paths(ClearvaneApp& w) {
    std::vector<std::string> paths;
    for (int row = 0; row < results_model(w)->rowCount(); ++row) {
        paths.push_back(results_model(w)->item_at_row(row)->path);
    }
    return paths;
}

// Clicking the current sort column flips its direction, while a new column begins in a direction
// of its own: ascending for path and risk, descending for frees, project idle and age.
TEST(ResultsTable, HeadingClicksSortInTheirDirections) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    w.show();
    w.finish_scan(sample_items());
    QHeaderView* header = f.find<QTableView>("tree")->horizontalHeader();
    // Aims at the middle of the heading's height, five pixels in from its left edge. The very edge
    // is a poor target, since a header can take a press there as the start of a column resize.
    auto click_heading = [&](int section) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    click_heading(4);  // "Size" is already the sort column: the first click reverses it
    EXPECT_EQ(w.sort_column(), Column::size);
    EXPECT_FALSE(w.sort_desc());
    EXPECT_EQ(table_paths(w).front(), "/w/e/dist");

    click_heading(10);
    EXPECT_FALSE(w.sort_desc()) << "path starts ascending";
    click_heading(10);
    EXPECT_TRUE(w.sort_desc());
    EXPECT_EQ(table_paths(w).front(), "/w/e/dist");

    click_heading(5);
    EXPECT_EQ(w.sort_column(), Column::frees);
    EXPECT_TRUE(w.sort_desc()) << "frees starts descending";
    click_heading(8);
    EXPECT_EQ(w.sort_column(), Column::project_idle);
    EXPECT_TRUE(w.sort_desc()) << "project idle starts descending";

    click_heading(7);
    EXPECT_TRUE(w.sort_desc()) << "age starts descending";
    EXPECT_EQ(table_paths(w).front(), "/w/a/node_modules");
    EXPECT_EQ(table_paths(w).back(), "/w/c/tmp") << "unknown age sorts as -1";

    // Sorting from code also picks the column's starting direction. The two low risk items come
    // out as b, d, which is list order; the age sort before it had d (9 days) ahead of b (3 days),
    // so ties don't inherit the previous view.
    w.sort_by(Column::risk);
    EXPECT_FALSE(w.sort_desc());
    EXPECT_EQ(table_paths(w),
              (std::vector<std::string>{"/w/b/__pycache__", "/w/d/.pytest_cache",
                                        "/w/a/node_modules", "/w/e/dist", "/w/c/tmp"}));
}

// Marks can be set by clicking the first column or by pressing Space on the highlighted row, and
// both toggle. The cleanup button is enabled exactly while at least one item is marked.
TEST(ResultsTable, MarkingByClickAndSpaceSetsRowBackgrounds) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    w.show();
    w.finish_scan(sample_items());
    auto* tree = f.find<QTableView>("tree");
    auto* model = results_model(w);
    auto* cleanup = f.find<QPushButton>("cleanup_button");
    EXPECT_FALSE(cleanup->isEnabled());

    click_cell(tree, 1, 3);
    EXPECT_FALSE(model->item_at_row(1)->selected) << "only the Select column marks";
    ASSERT_EQ(tree->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(tree->selectionModel()->selectedRows().first().row(), 1);
    // Rows 1 and 2 hold 4000 and 3000 bytes, so the counter shows 7000 / 1024 = 6.84 KB.
    for (int row : {1, 2}) click_cell(tree, row, 0);
    EXPECT_EQ(model->row_tags(1), (QStringList{"risk_low", "row_checked"}));
    EXPECT_EQ(model->row_tags(2), (QStringList{"risk_caution", "row_checked"}));
    EXPECT_TRUE(cleanup->isEnabled());
    EXPECT_EQ(f.find<QLabel>("stat_selected")->text(), QStringLiteral("2 / 6.84 KB"));

    // Highlighting comes first because Space acts on the highlighted row. Once unmarked, row 2
    // gets its even stripe back.
    tree->selectRow(2);
    press_key(tree, Qt::Key_Space);
    EXPECT_EQ(model->row_tags(2), (QStringList{"risk_caution", "row_even"}));
    click_cell(tree, 1, 0);
    EXPECT_EQ(model->row_tags(1), (QStringList{"risk_low", "row_odd"}));
    EXPECT_FALSE(cleanup->isEnabled());

    // A marked row keeps its place even when the table is sorted by marks.
    w.sort_by(Column::selected);
    // No marks are left at this point, so all rows tie and keep list order, which puts
    // "/w/d/.pytest_cache" at row 3. Re-sorting right after the click would move the row away from
    // under the pointer.
    click_cell(tree, 3, 0);
    EXPECT_EQ(table_paths(w)[3], "/w/d/.pytest_cache");
    EXPECT_TRUE(model->item_at_row(3)->selected);

    // Hidden by a filter, the mark still counts.
    f.find<QLineEdit>("search_entry")->setText(QStringLiteral("node_modules"));
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(cleanup->isEnabled());
    // Both totals cover the full list, not the single visible row: 15000 bytes is 14.65 KB, and
    // the hidden marked item's 2000 bytes is 1.95 KB.
    EXPECT_EQ(
        f.find<QLabel>("summary_label")->text(),
        QStringLiteral("5 items \u2022 14.65 KB found \u2022 1 selected \u2022 1.95 KB selected"));
    EXPECT_EQ(w.selected_items().size(), 1u);
}

// Bulk actions change visible rows only, while clearing the selection reaches every item, hidden
// or not.
TEST(ResultsTable, BulkSelectionKeepsHiddenMarks) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    w.finish_scan(sample_items());
    w.all_items()[2].selected = true;  // the Caution candidate, about to be hidden
    // Leaves list entries 0 and 4, the two review items.
    f.find<QComboBox>("risk_filter_combo")->setCurrentText(QStringLiteral("Review Needed"));
    EXPECT_EQ(results_model(w)->rowCount(), 2);

    // Starts from a partly marked view. With one of two rows marked, the action marks the rest;
    // only when all visible rows are marked does it unmark them, as the second trigger shows.
    w.all_items()[0].selected = true;
    w.action("select_all_action")->trigger();
    EXPECT_EQ(status_text(w), QStringLiteral("Selected all 2 visible item(s)."));
    EXPECT_TRUE(w.all_items()[4].selected);
    w.action("select_all_action")->trigger();
    EXPECT_EQ(status_text(w), QStringLiteral("Deselected all 2 visible item(s)."));
    EXPECT_FALSE(w.all_items()[0].selected);
    EXPECT_TRUE(w.all_items()[2].selected) << "hidden candidates keep their marks";

    // The risk filter still hides both low risk items, so there is nothing to mark and the status
    // text says so.
    w.action("select_low_action")->trigger();
    EXPECT_EQ(status_text(w), QStringLiteral("No visible low risk items to select."));
    w.action("select_review_action")->trigger();
    EXPECT_EQ(status_text(w), QStringLiteral("Selected all 2 visible review needed item(s)."));

    f.find<QLineEdit>("search_entry")->setText(QStringLiteral("nothing matches this"));
    w.action("select_all_action")->trigger();
    EXPECT_EQ(status_text(w), QStringLiteral("No visible items to select."));

    // Items 0 and 4 were marked again by the review action and item 2 has been marked all along.
    // All are hidden by the search text, yet none may stay marked.
    f.find<QPushButton>("clear_selection_button")->click();
    EXPECT_TRUE(w.selected_items().empty());
    EXPECT_EQ(status_text(w), QStringLiteral("Selection cleared."));
}

// Each field change must be applied before setText returns, as the table is read on the next line
// with no wait. The limits add up: an item has to pass all of them.
TEST(ResultsTable, FilterFieldsRebuildAtOnceAndResetRestoresAll) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    w.finish_scan(sample_items());
    auto* age = f.find<QLineEdit>("min_age_entry");
    auto* size = f.find<QLineEdit>("min_size_entry");
    // Compiles to 7 days, which hides the ages 3 and 1. The item with unknown age stays.
    age->setText(QStringLiteral("7.9"));
    EXPECT_EQ(table_paths(w),
              (std::vector<std::string>{"/w/a/node_modules", "/w/c/tmp", "/w/d/.pytest_cache"}));
    EXPECT_EQ(f.find<QLabel>("stat_visible")->text(), QStringLiteral("3 visible"));
    // Drops the 2000-byte item and keeps those of 5000 and 3000 bytes.
    size->setText(QStringLiteral("0.0025"));  // 2,621 bytes
    EXPECT_EQ(table_paths(w), (std::vector<std::string>{"/w/a/node_modules", "/w/c/tmp"}));
    // The word is not in the path, so the match comes from the group name, with case ignored.
    f.find<QLineEdit>("search_entry")->setText(QStringLiteral("DEPENDENCIES"));
    EXPECT_EQ(table_paths(w), (std::vector<std::string>{"/w/a/node_modules"}));

    QTest::mouseClick(f.find<QPushButton>("reset_filter_button"), Qt::LeftButton);
    EXPECT_EQ(results_model(w)->rowCount(), 5);
    EXPECT_EQ(age->text(), QStringLiteral("0"));
    EXPECT_EQ(size->text(), QStringLiteral("0"));
    EXPECT_TRUE(f.find<QLineEdit>("search_entry")->text().isEmpty());
}

// Uses one folder that exists and two paths that are never created, since the inspector checks the
// disk for the highlighted item. The sizes 1536, 10 and 5 fix the rows as 0, 1 and 2.
TEST(ResultsTable, InspectorTextFollowsTheHighlightedRow) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    const auto present = f.work.dir("proj/__pycache__");
    CleanupItem item = make_item(present.string(), LOW_RISK, 1536, 0);
    item.file_count = 1200;
    item.longest_path_chars = 61;
    CleanupItem gone =
        make_item((f.work.root() / "gone").string(), REVIEW_RISK, 10, -1, "generic_build");
    CleanupItem deep =
        make_item((f.work.root() / "deep").string(), REVIEW_RISK, 5, 2, "generic_build");
    deep.long_path_warning = true;
    deep.long_path_note = "3 paths exceed 240 characters";
    w.finish_scan({item, gone, deep});
    auto* tree = f.find<QTableView>("tree");
    auto* detail = f.find<ui::DetailText>("detail_text");

    // Compares the full text, so an extra line would fail too. The folder has to exist, or a line
    // about the missing source would appear. The length of 61 is the value stored on the item, not
    // the length of the path printed below it.
    tree->selectRow(0);
    EXPECT_EQ(detail->text(),
              QStringLiteral("Python cache artifacts \u2022 Low Risk \u2022 Folder \u2022 1.50 KB "
                             "\u2022 1,200 files \u2022 Today old\n"
                             "Why flagged: Generated for the test\n"
                             "Path length: 61 chars\n"
                             "Path safety: scan-time check looks OK. The final dry-run preview "
                             "revalidates this item before cleanup.\nPath: ") +
                  QString::fromStdString(present.string()));
    tree->selectRow(1);
    EXPECT_TRUE(detail->text().contains(QStringLiteral(
        "\nCurrent status: source path no longer exists. The final dry-run preview will block "
        "this item.\n")));
    EXPECT_TRUE(detail->text().contains(QStringLiteral("Unknown old\n")));
    // This path is missing as well, so only the part about path length is compared.
    tree->selectRow(2);
    EXPECT_TRUE(detail->text().contains(QStringLiteral(
        " chars \u2022 3 paths exceed 240 characters\nPath safety: review the path-length note "
        "below.")));
    // Without a highlighted row the first hint must return, or the inspector would go on
    // describing an item that is no longer chosen.
    tree->clearSelection();
    EXPECT_EQ(detail->text(), ui::INITIAL_DETAIL);
}

// Marks play no part here: copy and open act on the highlighted row, and finish_scan alone
// highlights none, so both actions answer with a message.
TEST(ResultsTable, RowActionsNeedAHighlightedRow) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    const auto folder = f.work.dir("proj/node_modules");
    const auto file = f.work.file("proj/.DS_Store", 10);
    w.finish_scan({make_item(folder.string(), REVIEW_RISK, 20, 1, "node_modules"),
                   make_item(file.string(), LOW_RISK, 10)});
    auto* tree = f.find<QTableView>("tree");

    w.action("copy_path_action")->trigger();
    w.action("open_path_action")->trigger();
    EXPECT_EQ(f.dialogs->infos, (std::vector<QString>{QStringLiteral("Select an item first."),
                                                      QStringLiteral("Select an item first.")}));

    tree->selectRow(0);
    w.action("copy_path_action")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), folder.string());
    EXPECT_EQ(status_text(w),
              QStringLiteral("Path copied to clipboard. No files were copied or changed."));
    w.action("open_path_action")->trigger();
    tree->selectRow(1);
    w.action("open_path_action")->trigger();
    // A folder is opened itself, while for a file its parent folder is opened. The order of the
    // two entries matches the two triggers.
    EXPECT_EQ(f.dialogs->opened, (std::vector<std::filesystem::path>{folder, file.parent_path()}));

    // Row 1 is still highlighted, so the next trigger gets as far as opening and then meets the
    // failure. The reason is passed on to the user in the error text.
    f.dialogs->open_failure = "no file manager";
    w.action("open_path_action")->trigger();
    ASSERT_EQ(f.dialogs->errors.size(), 1u);
    EXPECT_EQ(f.dialogs->errors[0], QStringLiteral("Could not open folder:\n\nno file manager"));
}

// Clearing with no results must only report that and leave the first guidance in place. Clearing
// after a scan resets the list, the table, the scan root and the inspector, and switches to a
// different guidance text.
TEST(ResultsTable, ClearScanEmptiesResultsWithoutTouchingFiles) {
    WindowFixture f;
    ClearvaneApp& w = f.open_window();
    f.find<QPushButton>("clear_scan_button")->click();
    EXPECT_EQ(status_text(w), QStringLiteral("No scan results to clear."));
    EXPECT_EQ(f.find<QLabel>("guidance_label")->text(), ui::INITIAL_GUIDANCE);

    // A real folder is needed, because the last check proves that clearing the list did not remove
    // it from disk.
    const auto folder = f.work.dir("p/__pycache__");
    w.finish_scan({make_item(folder.string(), LOW_RISK, 20)});
    // Highlights the row so that the inspector has item text to lose; otherwise the later check
    // for the first hint would prove nothing.
    f.find<QTableView>("tree")->selectRow(0);
    QTest::mouseClick(f.find<QPushButton>("clear_scan_button"), Qt::LeftButton);
    EXPECT_TRUE(w.all_items().empty());
    EXPECT_EQ(results_model(w)->rowCount(), 0);
    EXPECT_FALSE(w.last_scan_root().has_value());
    EXPECT_EQ(f.find<ui::DetailText>("detail_text")->text(), ui::INITIAL_DETAIL);
    EXPECT_EQ(f.find<QLabel>("guidance_label")->text(),
              QStringLiteral("No cleanup candidates found yet. Scan a workspace, then review each "
                             "item before approving cleanup."));
    EXPECT_EQ(status_text(w), QStringLiteral("Scan results cleared. No files were changed."));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
}  // namespace clearvane::testing
