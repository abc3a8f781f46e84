/*
 * Checks the model that sits between the download list's rows and its view, sorting and filtering
 * them without touching the source. Rows are added to a plain item model, and the expected orders
 * are written as source row numbers, read back through FormRow. One test sorts by columns of
 * different kinds in both directions; the other filters and checks that the mappings from view row
 * to form row and back agree.
 */
#include "app/qt/list_sort_filter_model.h"

#include <string>
#include <vector>

#include <QStandardItemModel>

#include <gtest/gtest.h>

#include "app/qt/qt_text.h"
#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "tests/app/qt/qt_test_support.h"

namespace corvane::app::qt {
namespace {

namespace columns = form::download_columns;

// Rows of the download list given by some of their cells; the model shows them sorted.
class ListSortFilterModelTest : public ::testing::Test {
protected:
    ListSortFilterModelTest() : shown_(form::controls::kDownloadList) {
        testing::TestApplication();
        // The cells are addressed by the download list's column constants, so the source needs its
        // full number of columns before rows are filled; setting data at an invalid index would be
        // ignored.
        source_.setColumnCount(static_cast<int>(form::inventory::kDownloadColumns.size()));
        shown_.setSourceModel(&source_);
    }

    // Cells that are not named stay empty, so a test states only the columns it depends on.
    void AddRow(std::vector<std::pair<std::size_t, std::string>> cells) {
        const int row = source_.rowCount();
        source_.insertRow(row);
        for (const auto& [column, text] : cells) {
            source_.setData(source_.index(row, static_cast<int>(column)), ToQString(text));
        }
    }

    // The form rows in the order the view shows them.
    std::vector<int> ShownRows() const {
        std::vector<int> rows;
        for (int row = 0; row < shown_.rowCount(); ++row) {
            rows.push_back(shown_.FormRow(row));
        }
        return rows;
    }

    QStandardItemModel source_;
    // Declared after its source, so it is destroyed first.
    ListSortFilterModel shown_;
};

TEST_F(ListSortFilterModelTest, SortsNumbersAsNumbersProgressByItsPercentAndTheRestAsText) {
    // Each cell comes with a status because the progress column is read together with it: "32.3
    // MB" ranks as done only through the status 完成. The expected order lists source rows, so for
    // the cells 10, 9, 100, 2 it is 3, 1, 0, 2.
    struct Case {
        const char* what;
        std::size_t column;
        std::vector<std::pair<std::string, std::string>> cellAndStatus;
        std::vector<int> ascending;
    };
    const Case cases[] = {
        {"row numbers",
         columns::kNumber,
         {{"10", ""}, {"9", ""}, {"100", ""}, {"2", ""}},
         {3, 1, 0, 2}},
        // As doubles the first two would be equal.
        {"ids longer than a double holds",
         columns::kArticleId,
         {{"7000000000000000010", ""}, {"7000000000000000002", ""}, {"700000000000000001", ""}},
         {2, 1, 0}},
        {"decimals, with empty cells first",
         columns::kTencent,
         {{"2.5", ""}, {"", ""}, {"10", ""}, {"-1", ""}},
         {1, 3, 0, 2}},
        {"progress by its percent; a finished row's size counts as done, waiting and failed "
         "rows as nothing",
         columns::kDownloadProgress,
         {{"37.5%  12.1/32.3 MB  4.2 MB/s", "下载中"},
          {"32.3 MB", "完成"},
          {"", ""},
          {"9.5%  1.0/10.5 MB  120 KB/s", "下载中"},
          {"连接超时", "失败"},
          {"99.0%  4.9/5.0 MB  1.0 MB/s", "下载中"}},
         {2, 4, 3, 0, 5, 1}},
        {"text, numbers before words",
         columns::kTitle,
         {{"乙", ""}, {"b", ""}, {"12", ""}, {"a", ""}},
         {2, 3, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source_.setRowCount(0);
        // Drops the previous case's sorting, so the new rows start out in source order.
        shown_.sort(-1);
        for (const auto& [cell, status] : c.cellAndStatus) {
            AddRow({{c.column, cell}, {columns::kStatus, status}});
        }
        shown_.sort(static_cast<int>(c.column), Qt::AscendingOrder);
        EXPECT_EQ(ShownRows(), c.ascending);
        shown_.sort(static_cast<int>(c.column), Qt::DescendingOrder);
        // Descending must be the exact reverse, ties included. In the progress case rows 2 and 4
        // both count as nothing, yet they are expected as 2, 4 upwards and 4, 2 downwards, so the
        // comparison itself has to separate them; a merely stable sort would keep 2 before 4 both
        // ways.
        EXPECT_EQ(ShownRows(), std::vector<int>(c.ascending.rbegin(), c.ascending.rend()));
    }
}

// Row 1 matches "cook" by its title and row 2 by its author, while row 3 has the word only in a
// column outside the search. A filter of blanks alone hides nothing, just like an empty one.
TEST_F(ListSortFilterModelTest, TheFilterMatchesTitleAuthorAndStatusAndMapsRowsBothWays) {
    AddRow({{columns::kTitle, "王者荣耀 集锦"}, {columns::kNickname, "作者甲"}});
    AddRow({{columns::kTitle, "Cooking"}, {columns::kStatus, "完成"}});
    AddRow({{columns::kTitle, "吃鸡"}, {columns::kNickname, "Cook 乙"}});
    AddRow({{columns::kMediaId, "cook"}, {columns::kStatus, "失败"}});
    struct Case {
        const char* filter;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"cook", {1, 2}},  // any case; the address column is not searched
        {"完成", {1}},    {"作者", {0}}, {"  ", {0, 1, 2, 3}}, {"无此内容", {}}, {"", {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        shown_.SetFilterText(QString::fromUtf8(c.filter));
        EXPECT_EQ(ShownRows(), c.rows);
        for (int viewRow = 0; viewRow < static_cast<int>(c.rows.size()); ++viewRow) {
            // ViewRow must undo FormRow for each row shown; with "cook", form row 2 sits in view
            // row 1.
            EXPECT_EQ(shown_.ViewRow(c.rows[viewRow]), viewRow);
        }
    }
    shown_.SetFilterText(QStringLiteral("cook"));
    EXPECT_EQ(shown_.ViewRow(0), -1) << "a filtered-out row is shown nowhere";
    // Form row 4 does not exist, and view row 2 lies past the two rows shown; both give -1 instead
    // of a wrong row.
    EXPECT_EQ(shown_.ViewRow(4), -1);
    EXPECT_EQ(shown_.FormRow(2), -1);
    // Filtering only hides rows; the source still has all four.
    EXPECT_EQ(source_.rowCount(), 4);
}

}  // namespace
}  // namespace corvane::app::qt
