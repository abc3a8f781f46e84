/*
 * Runs ClaimRow, SetCellOfKey and KeyedRow on the download list and compares the list, the
 * returned value and the notifications with what is expected. Fill builds a list from pairs of
 * article id and status, and Listing reads the same pairs back. In the two table tests the
 * observer is attached only around the call under test, so its record holds nothing from the
 * filling or reloading. The last test keeps one KeyedRow through several changes of the list,
 * because the row it has found carries over from call to call.
 */
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "form/form_model.h"
#include "form/keyed_row.h"
#include "form/list_vocabulary.h"

// A download row is claimed by the scheduler in one step, and its worker later writes back
// to the row of its video wherever a clear and reload of the list have moved it.
namespace corvane::form {
namespace {

namespace columns = download_columns;
// As a constexpr ControlName the name is checked by the compiler, and its Index() is the list
// number that observers receive.
constexpr ControlName kList = "超级列表框1";

struct Listed {
    std::string articleId;
    std::string status;
};

// Rows whose title names their video, so a write to the wrong row shows.
void Fill(FormModel& form, const std::vector<Listed>& rows) {
    for (const Listed& listed : rows) {
        // The row is made as wide as the inventory's column list first, so the assignments by
        // column index stay within it; the cells not set here remain empty.
        std::vector<std::string> cells(inventory::kDownloadColumns.size());
        cells[columns::kTitle] = "title " + listed.articleId;
        cells[columns::kArticleId] = listed.articleId;
        cells[columns::kStatus] = listed.status;
        form.AppendRow(kList, std::move(cells));
    }
}

std::vector<Listed> Listing(const FormModel& form) {
    std::vector<Listed> rows;
    for (std::size_t row = 0; row < form.RowCount(kList); ++row) {
        rows.push_back(
            {form.Cell(kList, row, columns::kArticleId), form.Cell(kList, row, columns::kStatus)});
    }
    return rows;
}

// EXPECT_EQ on vectors of Listed needs this operator. The title is not part of Listed, so it is
// not compared.
bool operator==(const Listed& a, const Listed& b) {
    return std::tie(a.articleId, a.status) == std::tie(b.articleId, b.status);
}

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages;
// without it a Listed would be printed as raw bytes.
void PrintTo(const Listed& listed, std::ostream* out) {
    *out << "{" << listed.articleId << ", \"" << listed.status << "\"}";
}

// Every CellChanged the model sends.
struct CellChanges : FormObserver {
    using Change = std::tuple<std::size_t, std::size_t, std::size_t>;
    // Needs no lock, because these tests change the form on their own thread only.
    std::vector<Change> changes;
    void CellChanged(std::size_t list, std::size_t row, std::size_t column) override {
        changes.emplace_back(list, row, column);
    }
};

// Turns an expected result into the expected notifications: one change of the status cell for a
// row that was written, and none for nullopt. A refused write must therefore stay silent as well
// as leave the cells alone.
std::vector<CellChanges::Change> ChangeOfStatus(std::optional<std::size_t> row) {
    if (!row) {
        return {};
    }
    return {{kList.Index(), *row, columns::kStatus}};
}

TEST(FormModelClaimRow, ClaimsOnlyAnExpectedCellAndReturnsTheRowAsClaimed) {
    struct Case {
        std::string_view what;
        std::size_t row;
        std::string_view expected;
        // The row that should be claimed, or nullopt when the claim must be refused.
        std::optional<std::size_t> claimed;
        std::vector<Listed> after;
    };
    // With these rows, claiming row 1 expecting "" succeeds. Row 0 holds 完成 and is refused, row 3
    // is one past the last, and row 2 is empty while the case expects 完成.
    const std::vector<Listed> before{{"101", "完成"}, {"102", ""}, {"103", ""}};
    const Case cases[] = {
        {"a waiting row", 1, "", 1, {{"101", "完成"}, {"102", "下载中"}, {"103", ""}}},
        {"a row that says something else", 0, "", std::nullopt, before},
        {"a row that is gone", 3, "", std::nullopt, before},
        {"a waiting row expected to be done", 2, "完成", std::nullopt, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormModel form;
        Fill(form, before);
        CellChanges observer;
        form.AddObserver(&observer);
        const auto cells = form.ClaimRow(kList, c.row, columns::kStatus, c.expected, "下载中");
        form.RemoveObserver(&observer);

        EXPECT_EQ(Listing(form), c.after);
        EXPECT_EQ(observer.changes, ChangeOfStatus(c.claimed));
        // Both sides must agree before going on, since the block below dereferences c.claimed
        // whenever `cells` has a value.
        ASSERT_EQ(cells.has_value(), c.claimed.has_value());
        if (cells) {
            // The claim hands back the whole row as it stands after the change, so the caller sees
            // the new status and needs no second read.
            EXPECT_EQ(*cells, form.Row(kList, *c.claimed));
            EXPECT_EQ((*cells)[columns::kStatus], "下载中");
        }
    }
}

// A worker that claimed one of the rows 101, 102, 103 writes its status back by article id,
// `hint` being where the row was when claimed; meanwhile the list may have been cleared and
// reloaded.
TEST(FormModelSetCellOfKey, WritesToTheRowOfTheKeyWhereverItIsAndNowhereElse) {
    struct Case {
        std::string_view what;
        std::optional<std::vector<Listed>> reloadedAs;  // nothing: the list as claimed
        std::string_view key;
        std::size_t hint;
        // With nullopt the write is unconditional; otherwise the status of the row found must
        // equal this text.
        std::optional<std::string_view> expected;
        // The index of the row where the key was found and written, which may differ from `hint`;
        // nullopt when nothing was written.
        std::optional<std::size_t> written;
        std::vector<Listed> after;
    };
    const std::vector<Listed> claimed{{"101", "下载中"}, {"102", "下载中"}, {"103", "下载中"}};
    const Case cases[] = {
        {"the hinted row still holds the key",
         std::nullopt,
         "102",
         1,
         std::nullopt,
         1,
         {{"101", "下载中"}, {"102", "完成"}, {"103", "下载中"}}},
        {"reloaded in another order: the hinted row is another video's",
         std::vector<Listed>{{"103", ""}, {"102", ""}, {"101", ""}},
         "101",
         0,
         std::nullopt,
         2,
         {{"103", ""}, {"102", ""}, {"101", "完成"}}},
        {"a hint past the end of a shorter list",
         std::vector<Listed>{{"103", ""}, {"101", ""}},
         "103",
         2,
         std::nullopt,
         0,
         {{"103", "完成"}, {"101", ""}}},
        {"cleared", std::vector<Listed>{}, "101", 0, std::nullopt, std::nullopt, {}},
        {"reloaded without the key",
         std::vector<Listed>{{"103", ""}, {"102", ""}},
         "101",
         0,
         std::nullopt,
         std::nullopt,
         {{"103", ""}, {"102", ""}}},
        {"compare-and-set on the hinted row",
         std::nullopt,
         "103",
         2,
         "下载中",
         2,
         {{"101", "下载中"}, {"102", "下载中"}, {"103", "完成"}}},
        {"compare-and-set on the moved row",
         std::vector<Listed>{{"102", ""}, {"101", "下载中"}},
         "101",
         0,
         "下载中",
         1,
         {{"102", ""}, {"101", "完成"}}},
        {"compare-and-set refused: the reloaded row waits again",
         std::vector<Listed>{{"102", "下载中"}, {"101", ""}},
         "101",
         0,
         "下载中",
         std::nullopt,
         {{"102", "下载中"}, {"101", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormModel form;
        Fill(form, claimed);
        // An empty vector is not the same as nullopt: it has a value, so the list is cleared and
        // nothing is filled in, while nullopt leaves the claimed rows in place.
        if (c.reloadedAs) {
            form.ClearRows(kList);
            Fill(form, *c.reloadedAs);
        }
        CellChanges observer;
        form.AddObserver(&observer);
        // The hint is only a first guess. After a reload as 103, 102, 101, key 101 with hint 0
        // meets 103 there, so the write goes to row 2 and 2 is returned. In the last case row 1
        // holds key 101 with an empty status and is refused, although row 0, another video's, does
        // hold the expected 下载中.
        const std::optional<std::size_t> written = form.SetCellOfKey(
            kList, columns::kArticleId, c.key, c.hint, columns::kStatus, "完成", c.expected);
        form.RemoveObserver(&observer);

        EXPECT_EQ(written, c.written);
        EXPECT_EQ(Listing(form), c.after);
        EXPECT_EQ(observer.changes, ChangeOfStatus(c.written));
    }
}

TEST(KeyedRow, FollowsItsRowAcrossAReloadAndKeepsToTheRowItFound) {
    FormModel form;
    Fill(form, {{"101", "下载中"}, {"102", "下载中"}, {"103", "下载中"}});
    // The hint 0 is right for the list as filled here and becomes wrong after the reload below.
    KeyedRow row(form, kList, columns::kArticleId, "101", 0);

    form.ClearRows(kList);
    Fill(form, {{"103", ""}, {"102", ""}, {"101", "下载中"}});
    // Key 101 now stands in row 2, so the progress goes there, and row 0, where the hint points,
    // stays empty.
    EXPECT_TRUE(row.Set(columns::kDownloadProgress, "50%"));
    EXPECT_EQ(form.Cell(kList, 2, columns::kDownloadProgress), "50%");
    EXPECT_EQ(form.Cell(kList, 0, columns::kDownloadProgress), "");

    // The same video now also stands ahead of it (admitted a second time): the writes stay
    // with the row found, so two workers of one video never write to each other's row.
    form.SetCell(kList, 0, columns::kArticleId, "101");
    EXPECT_TRUE(row.CompareAndSet(columns::kStatus, "下载中", "完成"));
    // The call before has already changed the status to 完成, so expecting 下载中 no longer matches and
    // the result is not overwritten with 失败.
    EXPECT_FALSE(row.CompareAndSet(columns::kStatus, "下载中", "失败"));
    EXPECT_EQ(Listing(form), (std::vector<Listed>{{"101", ""}, {"102", ""}, {"101", "完成"}}));

    form.ClearRows(kList);
    // With the list empty, neither the row found earlier nor any other holds the key. The write
    // reports false and must not add a row.
    EXPECT_FALSE(row.Set(columns::kStatus, "完成"));
    EXPECT_EQ(form.RowCount(kList), 0u);
}

}  // namespace
}  // namespace corvane::form
