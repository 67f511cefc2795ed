/*
 * Shows the program's message boxes, input and file dialogs, and opens folders through the
 * desktop. Each public call first puts an OpenBox on the stack and then hands over to a virtual
 * present_ method, so the protection covers whichever implementation puts up the dialog. OpenBox
 * registers the parent and its ancestors with the one DeletionHold, which swallows their deferred
 * deletions and counts the open boxes over each object. When the last of those boxes has gone, a
 * swallowed deletion is requested again. Opening folders needs no such hold, and failures there
 * are thrown as std::runtime_error.
 */
#include "ui/dialog_service.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include "platform/path_text.hpp"
#include "ui_core/qt_text.hpp"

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
    // ShellExecuteW reports success with a value above 32 and failure with a small code, for
    // instance 2 for a file not found. The result is therefore compared as a number and not used
    // as a handle.
    auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        throw std::runtime_error(std::system_category().message(static_cast<int>(GetLastError())));
    }
}
#endif

// Holds back the deferred deletion of objects that have an open box over them and carries it
// out when the last such box has returned. Lives as long as the application object.
class DeletionHold : public QObject {
  public:
    static DeletionHold* instance() {
        // The hold is a child of the application object and dies with it. QPointer then turns null
        // by itself, so a later application object gets a new hold and no stale pointer is
        // returned. Without an application object the result is null, which callers must check.
        static QPointer<DeletionHold> hold;
        if (hold.isNull() && QCoreApplication::instance() != nullptr) {
            hold = new DeletionHold(QCoreApplication::instance());
        }
        return hold.data();
    }

    void hold(QObject* object) {
        Held& held = held_[object];
        // Only the first box over an object installs the filter and the connection; nested boxes
        // just raise the count. With two boxes open the count is 2, the first return lowers it to
        // 1 and keeps the hold, and the second brings it to 0 and ends it.
        if (held.count++ > 0) return;
        object->installEventFilter(this);
        // An object destroyed outright (by its parent) is simply forgotten.
        held.destroyed =
            connect(object, &QObject::destroyed, this, [this, object] { held_.erase(object); });
    }

    void release(QObject* object) {
        auto it = held_.find(object);
        if (it == held_.end() || --it->second.count > 0) return;
        // Copied out because erasing the entry invalidates the iterator.
        const bool delete_wanted = it->second.delete_wanted;
        // Left in place, the connection would stay for the rest of the object's life, and a later
        // box over the same object would add a second one.
        disconnect(it->second.destroyed);
        held_.erase(it);
        object->removeEventFilter(this);
        // Posted from the loop that opened the box, so it is carried out once that loop has
        // finished the event that opened it.
        if (delete_wanted) object->deleteLater();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::DeferredDelete) return false;
        auto it = held_.find(watched);
        if (it == held_.end()) return false;
        // Returning true consumes the event, so the object stays alive and this request is spent.
        // The flag is what lets release() ask for the deletion again.
        it->second.delete_wanted = true;
        return true;
    }

  private:
    explicit DeletionHold(QObject* parent) : QObject(parent) {}

    struct Held {
        int count = 0;
        bool delete_wanted = false;
        QMetaObject::Connection destroyed;
    };
    // Keyed by address, so an entry must not outlive its object: it goes either in release() or
    // through the destroyed signal.
    std::unordered_map<QObject*, Held> held_;
};

// The box's parent and every ancestor of it, kept for as long as the box is open.
class OpenBox {
  public:
    explicit OpenBox(QWidget* parent) {
        DeletionHold* hold = DeletionHold::instance();
        if (hold == nullptr) return;
        // Ancestors count as well, because deleting one of them deletes its children, and with
        // them the box. A null parent runs the loop zero times and holds nothing.
        for (QObject* object = parent; object != nullptr; object = object->parent()) {
            hold->hold(object);
            held_.emplace_back(object);
        }
    }
    ~OpenBox() {
        DeletionHold* hold = DeletionHold::instance();
        if (hold == nullptr) return;
        for (const QPointer<QObject>& object : held_) {
            // An object destroyed outright while the box was open has left a null pointer here and
            // has already lost its entry.
            if (!object.isNull()) hold->release(object.data());
        }
    }
    // A copy would release the same objects a second time and end a hold that another box still
    // needs.
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;

  private:
    std::vector<QPointer<QObject>> held_;
};

}  // namespace

void DialogService::show_info(QWidget* parent, const QString& text) {
    const OpenBox box(parent);
    present_info(parent, text);
}

void DialogService::show_warning(QWidget* parent, const QString& text) {
    const OpenBox box(parent);
    present_warning(parent, text);
}

void DialogService::show_error(QWidget* parent, const QString& text) {
    const OpenBox box(parent);
    present_error(parent, text);
}

bool DialogService::ask_yes_no(QWidget* parent, const QString& text) {
    const OpenBox box(parent);
    // The answer is computed before the local box is destroyed, so the hold lasts until the dialog
    // has returned.
    return present_yes_no(parent, text);
}

std::optional<QString> DialogService::ask_text(QWidget* parent, const QString& prompt,
                                               const QString& initial) {
    const OpenBox box(parent);
    return present_text_question(parent, prompt, initial);
}

QString DialogService::choose_folder(QWidget* parent, const QString& start) {
    const OpenBox box(parent);
    return present_folder_choice(parent, start);
}

QString DialogService::choose_save_file(QWidget* parent, const QString& title,
                                        const QString& initial_path, const QString& filters) {
    const OpenBox box(parent);
    return present_save_file_choice(parent, title, initial_path, filters);
}

int DialogService::run_modal(QDialog& dialog) {
    // Holds the window's parent chain, not the dialog itself, which belongs to the caller.
    const OpenBox box(dialog.parentWidget());
    return present_modal(dialog);
}

std::optional<QString> DialogService::present_text_question(QWidget* parent, const QString& prompt,
                                                            const QString& initial) {
    // The dialog lives on the stack and is also a child of parent. If parent were deleted during
    // exec(), it would delete a stack object, which is why ask_text() holds the parent first.
    QInputDialog dialog(parent);
    dialog.setWindowTitle(TITLE);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    // A long path is edited whole: the field is as wide as the text, within a usual screen.
    const int wanted = dialog.fontMetrics().horizontalAdvance(initial) + 96;
    // The 96 px leave room around the text. A 300 px text wants 396 and gets 520, a 700 px text
    // gets 796, and a 1000 px text is limited to 960.
    dialog.resize(std::clamp(wanted, 520, 960), dialog.sizeHint().height());
    // Cancelling gives nullopt, which keeps it apart from an accepted but empty text.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

void QtDialogService::present_info(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, TITLE, text);
}

void QtDialogService::present_warning(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, TITLE, text);
}

void QtDialogService::present_error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, TITLE, text);
}

bool QtDialogService::present_yes_no(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, TITLE, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString QtDialogService::present_folder_choice(QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QString(), start);
}

QString QtDialogService::present_save_file_choice(QWidget* parent, const QString& title,
                                                  const QString& initial_path,
                                                  const QString& filters) {
    QFileDialog dialog(parent, title, initial_path, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The default extension is the first file type's ("CSV files (*.csv);;..." gives "csv").
    const qsizetype star = filters.indexOf(QStringLiteral("*."));
    if (star >= 0) {
        const qsizetype end = filters.indexOf(QRegularExpression(QStringLiteral("[ );]")), star);
        // For "CSV files (*.csv)" star is 11 and end is 16, so 16 - 11 - 2 = 3 characters are
        // taken: "csv". Without a closing character the rest of the string is used. A "*.*" filter
        // yields "*", which is no extension and sets no default.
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
    // canonical() needs an existing path, so a missing folder fails here with the system's reason.
    // It also makes the path absolute, as a file URL requires.
    std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    if (error) throw std::runtime_error(error.message());
    const QUrl url = QUrl::fromLocalFile(qstring_from_path(resolved));
    if (!QDesktopServices::openUrl(url)) {
        throw std::runtime_error("No application could open " + url.toString().toStdString());
    }
#endif
}

void QtDialogService::open_shell_location(const QString& location) {
#ifdef _WIN32
    // Passed on as text, since a shell location need not be a file system path.
    shell_open(location.toStdWString());
#else
    open_folder(path_from_text(location.toStdString()));
#endif
}

}  // namespace clearvane::ui
