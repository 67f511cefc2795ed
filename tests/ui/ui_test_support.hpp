#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include "core/records.hpp"
#include "support/qt_wait.hpp"
#include "support/sample_item.hpp"
#include "support/scoped_home.hpp"
#include "support/temp_tree.hpp"
#include "support/under_wine.hpp"
#include "ui/dialog_service.hpp"
#include "ui/main_window.hpp"
#include "ui/results_model.hpp"

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace clearvane::testing {

QApplication& qt_app();

// Answers the window's dialogs from a script and records what they showed.
class ScriptedDialogs : public ui::DialogService {
  public:
    void present_info(QWidget* parent, const QString& text) override {
        infos.push_back(text);
        if (on_info) on_info(parent);
    }
    void present_warning(QWidget*, const QString& text) override { warnings.push_back(text); }
    void present_error(QWidget*, const QString& text) override { errors.push_back(text); }
    bool present_yes_no(QWidget*, const QString& text) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> present_text_question(QWidget*, const QString& prompt,
                                                 const QString& initial) override {
        text_prompts.push_back(prompt + QStringLiteral(" [") + initial + QStringLiteral("]"));
        if (text_answers.empty()) return std::nullopt;
        // A scripted "Cancel" is an empty entry. Taken apart rather than copied whole: GCC 12
        // at -O2 takes a copied std::optional<QString> for uninitialised.
        const bool cancelled = !text_answers.front().has_value();
        const QString text = text_answers.front().value_or(QString());
        text_answers.pop_front();
        if (cancelled) return std::nullopt;
        return text;
    }
    QString present_folder_choice(QWidget*, const QString& start) override {
        folder_starts.push_back(start);
        if (!folder_failure.empty()) throw std::runtime_error(folder_failure);
        return folder_choice;
    }
    QString present_save_file_choice(QWidget*, const QString&, const QString&,
                                     const QString&) override {
        return save_choice;
    }
    void open_folder(const std::filesystem::path& folder) override {
        opened.push_back(folder);
        if (!open_failure.empty()) throw std::runtime_error(open_failure);
    }
    void open_shell_location(const QString& location) override {
        opened.emplace_back(location.toStdString());
    }
    void open_web_page(const QString& url) override {
        web_pages.push_back(url);
        if (!open_failure.empty()) throw std::runtime_error(open_failure);
    }
    // The script plays the user of the modal window; without one the user closes it.
    int present_modal(QDialog& dialog) override {
        modal_dialogs.push_back(dialog.objectName());
        if (on_modal) {
            on_modal(dialog);
        } else {
            dialog.reject();
        }
        return dialog.result();
    }

    std::vector<QString> infos, warnings, errors, questions, folder_starts, modal_dialogs,
        web_pages, text_prompts;
    std::deque<std::optional<QString>> text_answers;
    std::function<void(QDialog&)> on_modal;
    // Plays the user while an information box is open over `parent` (nothing by default).
    std::function<void(QWidget* parent)> on_info;
    std::deque<bool> answers;
    QString folder_choice;
    QString save_choice;
    std::vector<std::filesystem::path> opened;
    std::string open_failure;
    std::string folder_failure;  // the folder prompt fails with this message
};

// A key press as a user makes it: keys go where the keyboard focus is, so the widget's
// window is activated and the widget takes the focus first.
inline void press_key(QWidget* widget, Qt::Key key,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = widget->window();
    window->show();
    window->activateWindow();
    // Without a window manager another window may keep the activation; a user's click
    // would move it.
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    widget->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), widget) << "the key would not reach this widget";
    QTest::keyClick(widget, key, modifiers);
}

// A left click in the middle of a table cell.
inline void click_cell(QTableView* table, int row, int column) {
    const QRect rect = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

// The results table's model, as the table shows it.
inline ui::ResultsModel* results_model(const ui::ClearvaneApp& window) {
    auto* table = window.findChild<QTableView*>(QStringLiteral("tree"));
    return table == nullptr ? nullptr : dynamic_cast<ui::ResultsModel*>(table->model());
}

// The main window's status line, as the user reads it.
QString status_text(const ui::ClearvaneApp& window);

// A home folder of its own per test, so settings and logs never touch the real one.
class WindowFixture {
  public:
    WindowFixture();
    ~WindowFixture();

    // Builds the window (after the test has arranged the settings file).
    ui::ClearvaneApp& open_window();
    // A new window in place of the open one, reading the settings file the way a restart does.
    ui::ClearvaneApp& reopen_window();
    std::filesystem::path data_dir() const { return home_env.data_dir(); }
    std::string read_data_file(const std::string& relative) const;
    template <typename T>
    T* find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    // Scans `work` in the Recommended mode and waits until the results are in.
    void scan_work_recommended();
    // Marks the low-risk rows, approves the dry-run preview and waits for the summary window.
    void clean_low_risk_rows();

    TempTree home;
    TempTree work;
    ScopedHome home_env;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<ui::ClearvaneApp> window;
};

// A command-line tool's exit code and merged output; -1 when it could not start.
struct ToolRun {
    int exit_code = -1;
    std::string output;
};
ToolRun run_tool(const QString& program, const QStringList& arguments, const QByteArray& input);

// The desktop's Trash move as the engine's Trash facility for the lifetime of the object.
class DesktopTrashInstalled {
  public:
    DesktopTrashInstalled();
    ~DesktopTrashInstalled();
};

}  // namespace clearvane::testing
