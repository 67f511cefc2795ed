#pragma once

#include <filesystem>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace clearvane::ui {

// Text of the program (UTF-8) for a widget.
inline QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// A path typed or chosen in the window, in the file system's own encoding.
inline std::filesystem::path path_from_qstring(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

// A path for display; bytes that are not valid in the locale's encoding are decoded as Qt does.
inline QString qstring_from_path(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

}  // namespace clearvane::ui
