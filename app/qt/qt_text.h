#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <QString>

// Text crossing between the program (UTF-8 std::string, CR LF line ends in multi-line
// boxes) and Qt (UTF-16 QString, "\n" line ends in text documents).
namespace corvane::app::qt {

inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToUtf8(const QString& text) {
    return text.toStdString();
}

QString PathToQString(const std::filesystem::path& path);

// The model keeps a multi-line box's lines joined by CR LF, as the settings file and the
// log rules expect; Qt's text documents use a bare "\n". A lone CR also ends a line.
QString MultilineToQt(std::string_view modelText);
std::string MultilineToModel(const QString& text);

}  // namespace corvane::app::qt
