// What the window says a cleanup frees on disk, on a pnpm-like install whose package files
// are hard links into a store.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>

#include "core/text.hpp"
#include "support/cleanup_test_support.hpp"
#include "support/space_fixture.hpp"
#include "ui/cleanup_complete_dialog.hpp"
#include "ui/cleanup_preview_dialog.hpp"
#include "ui/detail_text.hpp"
#include "ui/results_model.hpp"
#include "ui_test_support.hpp"

namespace clearvane::testing {
namespace {

using ui::CleanupPreviewDialog;
using ui::ClearvaneApp;

// Expected texts go through the same kind of formatting as the sizes on screen, so the tests
// compare amounts and wording without a rounded size written out by hand.
QString bytes(std::uint64_t n) {
    return QString::fromStdString(format_bytes_unsigned(n));
}

// Builds the hard-linked install inside the work folder, then opens the window and scans it. The
// order matters: the files must exist before the scan reads them. The disk use is measured
// separately with du_bytes, which gives the tests figures to hold against what the window claims.
struct StoreWindow {
    StoreWindow() {
        store = make_store_fixture(f.work);
        f.open_window();
        f.scan_work_recommended();
        du = du_bytes({store.store, store.a_modules, store.b_modules});
    }

    ClearvaneApp& window() { return *f.window; }
    // Finds a path among the rows the table shows at this moment, and returns -1 when it is
    // filtered out or was not found by the scan. Row numbers go stale when the filter or the
    // sorting changes, so look them up again afterwards.
    int row_of(const std::filesystem::path& path) {
        auto& model = *static_cast<ui::ResultsModel*>(f.find<QTableView>("tree")->model());
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.item_at_row(row)->path == path.string()) return row;
        }
        return -1;
    }
    // Sets the flag on each item, so marks from an earlier call are cleared as well. The flags are
    // written straight into the window's items, past its own actions, which is why apply_filter
    // follows.
    void mark_only(const std::vector<std::filesystem::path>& paths) {
        for (CleanupItem& item : window().all_items()) {
            item.selected = std::find(paths.begin(), paths.end(), item.path) != paths.end();
        }
        window().apply_filter();
    }
    // The preview's frees line for the marked rows; the preview is then cancelled.
    QString preview_frees() {
        // The return right after trigger() relies on the preview being presented inside that call:
        // the handler copies the line out of the dialog first and then rejects it, so nothing is
        // moved.
        QString text;
        f.dialogs->on_modal = [&text](QDialog& dialog) {
            text = static_cast<CleanupPreviewDialog&>(dialog).frees_text();
            dialog.reject();
        };
        window().action("cleanup_action")->trigger();
        return text;
    }

    WindowFixture f;
    StoreFixture store;
    // Indexed in the order of the paths given to du_bytes: 0 is the store, 1 is a_modules and 2 is
    // b_modules. The expectations below depend on that order.
    std::vector<std::uint64_t> du;
};

// Starts with a space because it is appended directly to the sentence before it.
const QString KEPT =
    QStringLiteral(" Files with hard links elsewhere are not counted: they keep their space.");

TEST(SpaceInTheWindow, OneProjectFreesAlmostNothingAndBothTheirOwnParts) {
    StoreWindow s;
    ASSERT_EQ(s.du.size(), 3u);
    ASSERT_EQ(s.window().all_items().size(), 2u);
    auto* tree = s.f.find<QTableView>("tree");
    auto* model = static_cast<ui::ResultsModel*>(tree->model());
    // The rows are looked up because the test sets no sort order, and checked for -1 before they
    // are used as indexes.
    const int a = s.row_of(s.store.a_modules);
    const int b = s.row_of(s.store.b_modules);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    auto cell = [model](int row, ui::Column column) {
        return model->index(row, static_cast<int>(column)).data().toString();
    };
    EXPECT_EQ(cell(a, ui::Column::frees), bytes(s.du[1]));
    EXPECT_EQ(cell(b, ui::Column::frees), bytes(s.du[2]));
    EXPECT_EQ(cell(a, ui::Column::project_idle), QStringLiteral("Active"));
    // The full sizes include the linked files, so the label shows this sum with the smaller amount
    // that is really freed in brackets after it.
    const std::uint64_t size =
        model->item_at_row(a)->size_bytes + model->item_at_row(b)->size_bytes;
    EXPECT_EQ(
        s.f.find<QLabel>("stat_size")->text(),
        bytes(size) + QStringLiteral(" (frees ") + bytes(s.du[1] + s.du[2]) + QStringLiteral(")"));

    // The inspector of a hard-linked item says why so little comes back, and from where.
    tree->selectRow(a);
    const QString detail = s.f.find<ui::DetailText>("detail_text")->text();
    EXPECT_TRUE(detail.contains(
        QStringLiteral("\nOn disk: ") + bytes(model->item_at_row(a)->size_bytes) +
        QStringLiteral(", of which ") + bytes(s.du[1]) +
        QStringLiteral(" freed once the Trash is emptied: 40 files are hard links shared with "
                       "files outside this folder, e.g. ") +
        QString::fromStdString(s.store.store.string()) +
        QStringLiteral(" \u2022 project in active use (changed today).\n")))
        << detail.toStdString();

    // One project is previewed first and then both. The two amounts simply add up, du[1] and then
    // du[1] + du[2], and the note on hard links stays in both texts because the store still holds
    // the shared files.
    s.mark_only({s.store.a_modules});
    EXPECT_EQ(s.preview_frees(), QStringLiteral("Frees about ") + bytes(s.du[1]) +
                                     QStringLiteral(" on disk once the Trash is emptied.") + KEPT);
    s.mark_only({s.store.a_modules, s.store.b_modules});
    EXPECT_EQ(s.preview_frees(), QStringLiteral("Frees about ") + bytes(s.du[1] + s.du[2]) +
                                     QStringLiteral(" on disk once the Trash is emptied.") + KEPT);

    // After the move the summary says what came back, and that the Trash still holds it.
    auto transfer = std::make_shared<FakeTransfer>(s.f.home.path("bin"));
    // Must be in place before the cleanup action fires, so that this run moves the folders through
    // the fake transfer.
    s.window().cleanup_controller()->set_transfer(transfer);
    s.f.dialogs->on_modal = [](QDialog& dialog) {
        static_cast<CleanupPreviewDialog&>(dialog).approve();
    };
    s.window().action("cleanup_action")->trigger();
    // Both conditions are needed: the run has to be over, and the summary dialog has to exist
    // before its text is read below.
    ASSERT_TRUE(wait_until([&] {
        return !s.window().cleanup_running() &&
               s.window().last_cleanup_complete_dialog() != nullptr;
    }));
    EXPECT_EQ(s.window().last_cleanup_complete_dialog()->freed_text(),
              QStringLiteral("Freed about ") + bytes(s.du[1] + s.du[2]) +
                  QStringLiteral(" on disk; the Trash keeps it until it is emptied. Files with "
                                 "hard links elsewhere were not counted: they still take their "
                                 "space."));
    s.window().last_cleanup_complete_dialog()->close();
}

TEST(SpaceInTheWindow, ProjectIdleAndFreesFiltersSitBesideAgeAndSize) {
    StoreWindow s;
    auto* tree = s.f.find<QTableView>("tree");
    auto* idle = s.f.find<QLineEdit>("min_project_idle_entry");
    auto* frees = s.f.find<QLineEdit>("min_frees_entry");
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(frees, nullptr);
    EXPECT_EQ(idle->accessibleName(), QStringLiteral("Project idle \u2265"));
    EXPECT_EQ(frees->accessibleName(), QStringLiteral("Frees \u2265"));
    EXPECT_EQ(tree->model()->rowCount(), 2);
    // The filter keeps rows idle for at least the given number of days, so 1 hides both projects.
    // It goes back to 0 below so that the next filter is tested alone.
    idle->setText(QStringLiteral("1"));  // both projects changed today
    EXPECT_EQ(tree->model()->rowCount(), 0);
    idle->setText(QStringLiteral("0"));
    // a frees its own file and pnpm's note, b only its own file.
    ASSERT_GT(s.du[1], s.du[2]);
    // The entry takes MiB. If a freed 12288 bytes and b 4096, the midpoint would be 8192 bytes,
    // about 0.0078 MiB. Six decimals resolve steps of about one byte; with two, the value would
    // become 0.01, about 10486 bytes, and could miss a narrow gap.
    const double between = static_cast<double>(s.du[1] + s.du[2]) / 2.0 / 1048576.0;
    frees->setText(QString::number(between, 'f', 6));
    ASSERT_EQ(tree->model()->rowCount(), 1);
    EXPECT_EQ(static_cast<ui::ResultsModel*>(tree->model())->item_at_row(0)->path,
              s.store.a_modules.string());
    QTest::mouseClick(s.f.find<QPushButton>("reset_filter_button"), Qt::LeftButton);
    EXPECT_EQ(frees->text(), QStringLiteral("0"));
    EXPECT_EQ(tree->model()->rowCount(), 2);
}

}  // namespace
}  // namespace clearvane::testing
