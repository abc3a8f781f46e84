/*
 * Converts paths and multi-line text at the border to Qt; text that goes to Qt and back returns
 * with CR LF at every line end, whatever mix it had.
 */
#include "app/qt/qt_text.h"

namespace corvane::app::qt {

QString PathToQString(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()),
                             static_cast<qsizetype>(utf8.size()));
}

QString MultilineToQt(std::string_view modelText) {
    QString text = ToQString(modelText);
    // Pairs go first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb", which shows an
    // extra blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::string MultilineToModel(const QString& text) {
    std::string utf8 = ToUtf8(text);
    std::string result;
    result.reserve(utf8.size() + utf8.size() / 16);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            // A pasted CR LF must stay one line end, not become two.
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
                // Skips the LF of a pair, so both characters yield one CR LF below.
                ++i;
            }
            result += "\r\n";
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace corvane::app::qt
