/*
 * Presses the export button and checks the CSV file: its name, its exact text, the authors it
 * holds and what the user is told. Each test has its own folder, form and filter, and the filter's
 * clock returns now_, which makes the file name predictable. Export() finds the file through the
 * paths the UI services were asked to open; ParseCsv then reads it back, so the columns are
 * checked independently of the raw text.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "authorfilter/author_filter.h"
#include "tests/support/log_lines.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::authorfilter {
namespace {

constexpr form::ControlName kAuthorList = "超级列表框_筛选";
// The UTF-8 byte order mark, three bytes long; the tests skip it with substr(3) before parsing.
constexpr const char* kBom = "\xEF\xBB\xBF";
constexpr const char* kHeader = "序号,作者id,昵称,主页地址,粉丝数量,读取视频数量,好看1,好看2,好看3";

// A time on 5 March 2024: tm_year counts from 1900 and tm_mon from 0.
std::tm At(int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = 124;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// The records of a CSV text as a spreadsheet reads them (RFC 4180: quoted fields may hold
// commas, line ends and doubled quotes).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    // Starts with one record, so even an empty text gives a record with one empty field.
    std::vector<std::vector<std::string>> records(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Must be tested before the single quote: inside quotes, two in a row stand for one
            // character, and the extra step skips the second. \"a\"\"b\" is read as a\"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only CR and LF together end a record. A lone LF outside quotes is taken as part of
            // the field.
            records.back().push_back(field);
            field.clear();
            records.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // The last record has no line end after it, so its final field is still pending here. A file
    // that did end with one would give an extra record and fail the size check.
    records.back().push_back(field);
    return records;
}

// 按钮_导出 without a browser: the session was never started, and nothing here needs it.
class ExportCsvTest : public ::testing::Test {
protected:
    // The clock reads now_ at the moment of the export, so a test can change the time between
    // clicks. Threshold 0 leaves nobody out unless a test sets another.
    ExportCsvTest()
        : context_(runFolder_.Path(), form::AppConfig{}, ui_),
          session_(context_),
          haokan_(context_, session_),
          filter_(context_, session_, haokan_, {}, [this] { return now_; }) {
        filter_.RegisterCommands();
        Form().SetText("编辑框7", "0");
    }

    form::FormModel& Form() { return context_.Form(); }

    // Clicks 按钮_导出 and returns the text of the file that was opened.
    std::string Export() {
        const std::size_t before = ui_.Opened().size();
        Form().Click("按钮_导出");
        const std::vector<std::filesystem::path> opened = ui_.Opened();
        // Requires exactly one newly opened file; otherwise back() could be the file of an earlier
        // export.
        if (opened.size() != before + 1) {
            ADD_FAILURE() << "no file was opened";
            return {};
        }
        return test_support::ReadFile(opened.back());
    }

    // Members are built in this order and destroyed in reverse: the context needs the folder and
    // ui_, the session needs the context, and filter_, which uses them all and reads now_, comes
    // last.
    test_support::TempDir runFolder_{"corvane-export"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    session::BrowserSession session_;
    dedup::HaokanChecks haokan_;
    std::tm now_ = At(9, 7, 0);
    AuthorFilter filter_;
};

TEST_F(ExportCsvTest, TheFileIsNamedAfterTheLocalTimeInTheProgramFolder) {
    struct Case {
        std::tm time;
        std::string name;
    };
    // Units that are zero at the end of the time are dropped: 9:07:00 loses its seconds, 9:00:00
    // its minutes too, and midnight leaves only the date.
    const Case cases[] = {
        {At(9, 7, 0), "西瓜作者信息-2024年3月5日9时7分.csv"},
        {At(9, 0, 0), "西瓜作者信息-2024年3月5日9时.csv"},
        {At(0, 0, 0), "西瓜作者信息-2024年3月5日.csv"},
        {At(9, 7, 5), "西瓜作者信息-2024年3月5日9时7分5秒.csv"},
    };
    for (const Case& c : cases) {
        now_ = c.time;
        Form().Click("按钮_导出");
        ASSERT_FALSE(ui_.Opened().empty());
        EXPECT_EQ(ui_.Opened().back(), runFolder_.Path() / c.name);
        EXPECT_TRUE(std::filesystem::is_regular_file(runFolder_.Path() / c.name)) << c.name;
    }
    EXPECT_EQ(ui_.Opened().size(), 4u);
}

TEST_F(ExportCsvTest, AnEmptyListWritesTheHeaderAlone) {
    EXPECT_EQ(Export(), std::string(kBom) + kHeader);
}

TEST_F(ExportCsvTest, EveryCellStaysInItsColumnAndNoneRunsAsAFormula) {
    struct Case {
        std::string nickname;
        std::string written;  // the nickname's field as the file holds it
        std::string read;     // and as a spreadsheet reads it back
    };
    // A field is quoted when it holds a comma, a quote or a line end, and its own quotes are
    // doubled. A leading =, +, - or @ gets an apostrophe first, so in the HYPERLINK case the
    // apostrophe stands inside the quotes; =1+2 needs no quotes at all.
    const Case cases[] = {
        {"普通作者", "普通作者", "普通作者"},
        {"甲,乙", "\"甲,乙\"", "甲,乙"},
        {"说\"你好\"", "\"说\"\"你好\"\"\"", "说\"你好\""},
        {"两行\r\n名字", "\"两行\r\n名字\"", "两行\r\n名字"},
        {"换行\n名字", "\"换行\n名字\"", "换行\n名字"},
        {"=1+2", "'=1+2", "'=1+2"},
        {"+86", "'+86", "'+86"},
        {"-1", "'-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"",
         "'=HYPERLINK(\"x\",\"y\")"},
        {"a=b", "a=b", "a=b"},  // only a leading sign starts a formula
        {"", "", ""},
    };
    std::string expected = std::string(kBom) + kHeader;
    for (const Case& c : cases) {
        const std::size_t row = Form().AppendNumberedRow(
            kAuthorList,
            {"", "42", c.nickname, "https://x/home/42/video/", "1.2万", "3天前", "2", "1", ""});
        // The returned row index starts at 0 while the number written in column 0 starts at 1.
        expected += "\r\n" + std::to_string(row + 1) + ",42," + c.written +
                    ",https://x/home/42/video/,1.2万,3天前,2,1,";
    }
    const std::string text = Export();
    EXPECT_EQ(text, expected);

    // Without skipping the byte order mark, it would become part of the first header field.
    const auto records = ParseCsv(text.substr(3));
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    // The sixth field, "读取视频数量" in the header, holds column 5, the date.
    EXPECT_EQ(records[0][5], "读取视频数量");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::vector<std::string>& record = records[i + 1];
        ASSERT_EQ(record.size(), 9u) << cases[i].nickname;
        EXPECT_EQ(record[2], cases[i].read);
        EXPECT_EQ(record[3], "https://x/home/42/video/") << cases[i].nickname;
        EXPECT_EQ(record[5], "3天前");
    }
}

TEST_F(ExportCsvTest, AuthorsNotAboveTheFollowerThresholdAreLeftOut) {
    const char* followers[] = {"856", "1.2万", "", "1000", "1001粉丝", "暂无"};
    for (const char* count : followers) {
        Form().AppendNumberedRow(kAuthorList, {"", "7", "名", "h", count});
    }
    struct Case {
        std::string threshold;
        std::vector<std::string> numbers;  // column 0 of the rows written
        std::string said;                  // the log line, before the file's path
    };
    // At 1000, rows 1 (856) and 4 (exactly 1000) are dropped, while 1.2万 counts as 12000 and
    // stays. Rows 3 and 6 hold no number and pass each threshold. When nobody is left out, the log
    // line has no part in brackets.
    const Case cases[] = {
        {"1000", {"2", "3", "5", "6"}, "已导出 4 位作者（2 位粉丝不大于 1000，未导出）："},
        // read as its leading digits, like every setting
        {"1000人", {"2", "3", "5", "6"}, "已导出 4 位作者（2 位粉丝不大于 1000，未导出）："},
        {"20000", {"3", "6"}, "已导出 2 位作者（4 位粉丝不大于 20000，未导出）："},
        {"0", {"1", "2", "3", "4", "5", "6"}, "已导出 6 位作者："},
        {"", {"1", "2", "3", "4", "5", "6"}, "已导出 6 位作者："},
    };
    form::LogLines log(Form());
    // now_ does not change here, so each case writes to the same path again; Export() has read the
    // text before the next case replaces it.
    const std::string file = (runFolder_.Path() / "西瓜作者信息-2024年3月5日9时7分.csv").string();
    for (const Case& c : cases) {
        Form().SetText("编辑框7", c.threshold);
        const auto records = ParseCsv(Export().substr(3));
        std::vector<std::string> numbers;
        // Starts at 1 to skip the header record.
        for (std::size_t i = 1; i < records.size(); ++i) {
            numbers.push_back(records[i][0]);
        }
        EXPECT_EQ(numbers, c.numbers) << "threshold " << c.threshold;
        // The user learns where the file went and why it holds fewer authors than the
        // list, even when no application opens it.
        ASSERT_FALSE(log.All().empty());
        EXPECT_EQ(log.All().back(), c.said + file);
    }
    // The list itself keeps every author.
    EXPECT_EQ(Form().RowCount(kAuthorList), 6u);
}

TEST_F(ExportCsvTest, AFileThatCannotBeWrittenIsSaidAndNotOpened) {
    // A folder that already has the export's name makes opening the file for writing fail,
    // whatever rights the user running the test has.
    std::filesystem::create_directory(runFolder_.Path() / "西瓜作者信息-2024年3月5日9时7分.csv");
    Form().Click("按钮_导出");
    EXPECT_TRUE(ui_.Opened().empty());
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_TRUE(ui_.Messages()[0].starts_with("导出失败")) << ui_.Messages()[0];
}

}  // namespace
}  // namespace corvane::authorfilter
