#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include <QDesktopServices>
#include <QDialog>
#include <QString>
#include <QUrl>

class QWidget;

namespace clearvane::ui {

// Every message box, file dialog and folder opening of the window goes through here, so
// tests can answer them without a modal loop. All boxes carry the title "Clearvane".
//
// A box runs an event loop of its own while it waits for the user, and anything that loop
// delivers (a worker's results, a timer) may ask for the deletion of the window the box
// belongs to. A box is a child of its parent window, so such a deletion would take the box
// away under its own loop. While a box is open, the deletion of its parent and of every
// ancestor is therefore held back (deleteLater() and Qt::WA_DeleteOnClose alike) and carried
// out once the box has returned.
class DialogService {
  public:
    virtual ~DialogService() = default;

    void show_info(QWidget* parent, const QString& text);
    void show_warning(QWidget* parent, const QString& text);
    void show_error(QWidget* parent, const QString& text);
    bool ask_yes_no(QWidget* parent, const QString& text);
    // A single-line text answer, pre-filled with `initial`; nothing when the user cancels.
    std::optional<QString> ask_text(QWidget* parent, const QString& prompt, const QString& initial);
    // The chosen folder, or an empty text when the user cancels.
    QString choose_folder(QWidget* parent, const QString& start);
    // The chosen file, or an empty text when the user cancels.
    QString choose_save_file(QWidget* parent, const QString& title, const QString& initial_path,
                             const QString& filters);
    // Runs one of the program's own modal windows (the cleanup preview) and returns its
    // result code; tests answer it through the window's own operations instead.
    int run_modal(QDialog& dialog);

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

  protected:
    // The boxes themselves; each may run an event loop until the user answers.
    virtual void present_info(QWidget* parent, const QString& text) = 0;
    virtual void present_warning(QWidget* parent, const QString& text) = 0;
    virtual void present_error(QWidget* parent, const QString& text) = 0;
    virtual bool present_yes_no(QWidget* parent, const QString& text) = 0;
    virtual std::optional<QString> present_text_question(QWidget* parent, const QString& prompt,
                                                         const QString& initial);
    virtual QString present_folder_choice(QWidget* parent, const QString& start) = 0;
    virtual QString present_save_file_choice(QWidget* parent, const QString& title,
                                             const QString& initial_path,
                                             const QString& filters) = 0;
    virtual int present_modal(QDialog& dialog) { return dialog.exec(); }
};

class QtDialogService : public DialogService {
  public:
    void open_folder(const std::filesystem::path& folder) override;
    void open_shell_location(const QString& location) override;

  protected:
    void present_info(QWidget* parent, const QString& text) override;
    void present_warning(QWidget* parent, const QString& text) override;
    void present_error(QWidget* parent, const QString& text) override;
    bool present_yes_no(QWidget* parent, const QString& text) override;
    QString present_folder_choice(QWidget* parent, const QString& start) override;
    QString present_save_file_choice(QWidget* parent, const QString& title,
                                     const QString& initial_path, const QString& filters) override;
};

}  // namespace clearvane::ui
