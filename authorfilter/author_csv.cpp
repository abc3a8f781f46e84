/*
 * Turns the author list of the form into one CSV text held in memory, touching no file itself.
 * AuthorCsvText takes the rows one at a time, drops those that fail the follower threshold and
 * passes each remaining cell through CsvField. The two counts it returns let the caller tell the
 * user why the file is shorter than the list.
 */
#include "authorfilter/author_csv.h"

#include <chrono>
#include <cstddef>
#include <vector>

#include "authorfilter/follower_count.h"
#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "platform/local_time.h"
#include "util/text.h"

namespace corvane::authorfilter {

namespace {

using form::controls::kAuthorList;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kColumns = form::author_columns::kCount;
constexpr std::size_t kFollowerColumn = form::author_columns::kFollowers;

bool StartsLikeAFormula(std::string_view cell) {
    if (cell.empty()) {
        return false;
    }
    switch (cell.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string CsvField(std::string_view cell) {
    std::string field;
    // The apostrophe goes in before the quoting test, so it ends up inside the quotes: =1,"a"
    // becomes '=1,"a" and then "'=1,""a""".
    if (StartsLikeAFormula(cell)) {
        field += '\'';
    }
    field += cell;
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    return "\"" + util::ReplaceAll(field, "\"", "\"\"") + "\"";
}

AuthorCsv AuthorCsvText(const form::FormModel& form, long long minimumFollowers) {
    AuthorCsv csv;
    std::string& text = csv.text;
    text = kByteOrderMark;
    text += kAuthorCsvHeader;
    // Rows are only ever appended, so an index below the count stays valid while the
    // run goes on adding rows.
    const std::size_t rows = form.RowCount(kAuthorList);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::vector<std::string> cells = form.Row(kAuthorList, row);
        // A row too short to have a follower cell is kept, just as an unreadable count is. With a
        // threshold of 1000, "1000" is left out and "1001" stays.
        if (cells.size() > kFollowerColumn &&
            !PassesFollowerThreshold(cells[kFollowerColumn], minimumFollowers)) {
            ++csv.leftOut;
            continue;
        }
        ++csv.written;
        text += "\r\n";
        for (std::size_t column = 0; column < kColumns; ++column) {
            if (column > 0) {
                text += ',';
            }
            // A missing cell still gets its comma, so later columns do not shift under the wrong
            // heading.
            if (column < cells.size()) {
                text += CsvField(cells[column]);
            }
        }
    }
    return csv;
}

std::string AuthorCsvFileName(const std::tm& localTime) {
    return "西瓜作者信息-" + util::FileNameDateTime(localTime) + ".csv";
}

std::tm CurrentLocalTime() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return platform::LocalTime(now);
}

}  // namespace corvane::authorfilter
