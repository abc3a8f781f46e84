#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "form/form_model.h"

// The CSV file the author filter hands to a spreadsheet.
namespace corvane::authorfilter {

// The header line. Its sixth field says "读取视频数量" although it holds column 5 of the
// list (最近更新日期): spreadsheets and scripts made for earlier exports look for it.
inline constexpr std::string_view kAuthorCsvHeader =
    "序号,作者id,昵称,主页地址,粉丝数量,读取视频数量,好看1,好看2,好看3";

// One cell as a CSV field. A text that begins with "=", "+", "-", "@", a tab or a CR
// gets a leading "'", so that a spreadsheet shows a nickname like "=1+2" instead of
// running it as a formula. A text with a comma, a double quote, CR or LF is then put in
// double quotes with every double quote doubled (RFC 4180), so that it stays one field.
std::string CsvField(std::string_view cell);

// The file's text and how many rows of the list it holds.
struct AuthorCsv {
    std::string text;
    std::size_t written = 0;
    std::size_t leftOut = 0;  // under the follower threshold
};

// The whole file: a UTF-8 byte-order mark (spreadsheet programs otherwise guess the
// encoding of the Chinese text, often wrongly), the header line, then for every row of
// 超级列表框_筛选 in list order CR LF and its nine cells; no line end after the last row.
// Rows whose follower count was read and is not above `minimumFollowers` are left out
// (PassesFollowerThreshold).
AuthorCsv AuthorCsvText(const form::FormModel& form, long long minimumFollowers);

// "西瓜作者信息-" + the date and time as file names write them (util::FileNameDateTime)
// + ".csv".
std::string AuthorCsvFileName(const std::tm& localTime);

// The local time now.
std::tm CurrentLocalTime();

}  // namespace corvane::authorfilter
