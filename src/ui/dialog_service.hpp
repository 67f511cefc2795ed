#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include <QDesktopServices>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QString>
#include <QUrl>

class QWidget;

namespace clearvane::ui {

// Every message box, file dialog and folder opening of the window goes through here, so
// tests can answer them without a modal loop. All boxes carry the title "Clearvane".
class DialogService {
  public:
    virtual ~DialogService() = default;

    virtual void show_info(QWidget* parent, const QString& text) = 0;
    virtual void show_warning(QWidget* parent, const QString& text) = 0;
    virtual void show_error(QWidget* parent, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& text) = 0;
    // A single-line text answer, pre-filled with `initial`; nothing when the user cancels.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& prompt,
                                            const QString& initial) {
        bool ok = false;
        const QString answer = QInputDialog::getText(parent, QStringLiteral("Clearvane"), prompt,
                                                     QLineEdit::Normal, initial, &ok);
        if (!ok) return std::nullopt;
        return answer;
    }

    // The chosen folder, or an empty text when the user cancels.
    virtual QString choose_folder(QWidget* parent, const QString& start) = 0;
    // The chosen file, or an empty text when the user cancels.
    virtual QString choose_save_file(QWidget* parent, const QString& title,
                                     const QString& initial_path, const QString& filters) = 0;

    // Runs one of the program's own modal windows (the cleanup preview) and returns its
    // result code; tests answer it through the window's own operations instead.
    virtual int run_modal(QDialog& dialog) { return dialog.exec(); }

    // Opens a folder in the desktop's file manager; throws std::runtime_error with the reason.
    virtual void open_folder(const std::filesystem::path& folder) = 0;
    // Opens a shell location such as the Recycle Bin; throws std::runtime_error with the reason.
    virtual void open_shell_location(const QString& location) = 0;
    // Opens a web address in the default browser; throws std::runtime_error with the reason.
    virtual void open_web_page(const QString& url) {
        if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode))) {
            throw std::runtime_error("No web browser could open " + url.toStdString());
        }
    }
};

class QtDialogService : public DialogService {
  public:
    void show_info(QWidget* parent, const QString& text) override;
    void show_warning(QWidget* parent, const QString& text) override;
    void show_error(QWidget* parent, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& text) override;
    QString choose_folder(QWidget* parent, const QString& start) override;
    QString choose_save_file(QWidget* parent, const QString& title, const QString& initial_path,
                             const QString& filters) override;
    void open_folder(const std::filesystem::path& folder) override;
    void open_shell_location(const QString& location) override;
};

}  // namespace clearvane::ui
