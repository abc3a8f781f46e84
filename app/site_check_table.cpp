/*
 * Turns the results of a site check into a text table that lines up by terminal columns rather
 * than by bytes. SiteCheckTable makes one Line per row, measures them all together with the
 * header, and only then pads, because a late row can still widen a column. DisplayWidth decodes
 * the UTF-8 of a cell so that IsWide can judge each character. NotFoundCount gives the closing
 * line its number.
 */
#include "app/site_check_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace corvane::app {

namespace {

constexpr std::string_view kSeparator = " | ";
constexpr std::size_t kColumns = 4;
using Line = std::array<std::string, kColumns>;

// East Asian wide and full-width characters, which a terminal shows two columns wide.
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Columns `text` takes in a terminal. Bytes that start no UTF-8 sequence count as one
// column each, so text from a page that is not UTF-8 still lines up roughly.
std::size_t DisplayWidth(std::string_view text) {
    // For example "找到 3" is 8 bytes: two characters of three bytes and two columns each, then a
    // space and a digit of one column each, which makes a width of 6.
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t c = lead;
        if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
            c = lead & 0x07U;
        } else if (lead >= 0xE0) {
            length = 3;
            c = lead & 0x0FU;
        } else if (lead >= 0xC0) {
            length = 2;
            c = lead & 0x1FU;
        }
        // A lone continuation byte keeps length 1, and a sequence cut off by the end of the text
        // would make the loop below read past it. Both advance by one byte, so the scan still
        // reaches the end.
        if (lead >= 0x80 && (length == 1 || i + length > text.size())) {
            ++width;
            ++i;
            continue;
        }
        for (std::size_t k = 1; k < length; ++k) {
            // Each following byte adds six bits: for 找 (E6 89 BE) `c` goes from 0x6 to 0x189 to
            // 0x627E.
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
        }
        width += IsWide(c) ? 2 : 1;
        i += length;
    }
    return width;
}

Line LineOf(const SiteCheckRow& row) {
    return {row.rule, row.page.empty() ? "-" : row.page,
            row.found ? "找到 " + std::to_string(row.count) : "未找到", row.wayOrMissing};
}

}  // namespace

int NotFoundCount(const std::vector<SiteCheckRow>& rows) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                          [](const SiteCheckRow& row) { return !row.found; }));
}

std::string SiteCheckTable(const std::vector<SiteCheckRow>& rows) {
    // The header is a line like the others, so its captions also set the least width of each
    // column.
    std::vector<Line> lines = {{"规则", "页面", "结果", "方式或缺少"}};
    for (const SiteCheckRow& row : rows) {
        lines.push_back(LineOf(row));
    }
    std::array<std::size_t, kColumns> widths{};
    for (const Line& line : lines) {
        for (std::size_t column = 0; column < kColumns; ++column) {
            widths[column] = std::max(widths[column], DisplayWidth(line[column]));
        }
    }
    std::string table;
    for (const Line& line : lines) {
        // The last column stays out of the padding, so lines carry no trailing fill.
        for (std::size_t column = 0; column + 1 < kColumns; ++column) {
            table += line[column];
            // The unsigned subtraction cannot wrap, because the width is the maximum over these
            // same lines.
            table.append(widths[column] - DisplayWidth(line[column]), ' ');
            table += kSeparator;
        }
        table += line[kColumns - 1];
        table += '\n';
    }
    const int missing = NotFoundCount(rows);
    table += missing == 0 ? std::string("全部找到") : std::to_string(missing) + " 项未找到";
    table += '\n';
    return table;
}

}  // namespace corvane::app
