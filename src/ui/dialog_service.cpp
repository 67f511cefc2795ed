#include "ui/dialog_service.hpp"

#include <stdexcept>
#include <system_error>

#include <QDesktopServices>
#include <QFileDialog>
#include <QRegularExpression>
#include <QMessageBox>
#include <QUrl>

#include "platform/path_text.hpp"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>
#endif

namespace clearvane::ui {

namespace {

const QString TITLE = QStringLiteral("Clearvane");

#ifdef _WIN32
void shell_open(const std::wstring& target) {
    auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        throw std::runtime_error(std::system_category().message(static_cast<int>(GetLastError())));
    }
}
#endif

}  // namespace

void QtDialogService::show_info(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, TITLE, text);
}

void QtDialogService::show_warning(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, TITLE, text);
}

void QtDialogService::show_error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, TITLE, text);
}

bool QtDialogService::ask_yes_no(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, TITLE, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString QtDialogService::choose_folder(QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QString(), start);
}

QString QtDialogService::choose_save_file(QWidget* parent, const QString& title,
                                          const QString& initial_path, const QString& filters) {
    QFileDialog dialog(parent, title, initial_path, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The default extension is the first file type's ("CSV files (*.csv);;..." gives "csv").
    const qsizetype star = filters.indexOf(QStringLiteral("*."));
    if (star >= 0) {
        const qsizetype end = filters.indexOf(QRegularExpression(QStringLiteral("[ );]")), star);
        const QString suffix = filters.mid(star + 2, end < 0 ? -1 : end - star - 2);
        if (!suffix.isEmpty() && suffix != QStringLiteral("*")) dialog.setDefaultSuffix(suffix);
    }
    dialog.selectFile(initial_path);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void QtDialogService::open_folder(const std::filesystem::path& folder) {
#ifdef _WIN32
    shell_open(folder.native());
#else
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    if (error) throw std::runtime_error(error.message());
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path_to_text(resolved)));
    if (!QDesktopServices::openUrl(url)) {
        throw std::runtime_error("No application could open " + url.toString().toStdString());
    }
#endif
}

void QtDialogService::open_shell_location(const QString& location) {
#ifdef _WIN32
    shell_open(location.toStdWString());
#else
    open_folder(path_from_text(location.toStdString()));
#endif
}

}  // namespace clearvane::ui
