/*
 * Checks how ListTableModel passes the rows of one FormModel list on to Qt views: cell texts,
 * headers, tooltips and change signals. Tests write to the form, often from a worker thread that
 * is joined before anything is checked, and the model tells its views only at its next tick. A
 * test either waits for that tick with ProcessEventsUntil or forces it with Flush. Where signals
 * matter, a ViewRecord is attached to the model first, usually after the setup rows have been
 * flushed, so that it holds just the signals under test.
 */
#include "app/qt/list_table_model.h"

#include <array>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/qt/qt_text.h"
#include "tests/app/qt/qt_test_support.h"

namespace corvane::app::qt {
namespace {

using testing::ProcessEventsUntil;

// What the model told its views, signal by signal.
struct ViewRecord {
    // The lambdas keep this record's address and the connections belong to the model, so a record
    // must stay where it was built and the model must send no signal once the record is gone.
    explicit ViewRecord(ListTableModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex&, int first, int last) {
                             inserted.emplace_back(first, last);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             // Stored as top, left, bottom, right, both ends included: {5, 1, 7,
                             // 8} means rows 5 to 7 and columns 1 to 8.
                             changed.push_back({topLeft.row(), topLeft.column(), bottomRight.row(),
                                                bottomRight.column()});
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++resets; });
    }
    std::vector<std::pair<int, int>> inserted;
    std::vector<std::array<int, 4>> changed;
    int resets = 0;
};

class ListTableModelTest : public ::testing::Test {
protected:
    ListTableModelTest() { testing::TestApplication(); }

    // Appends rows numbered from `first`: row i holds i + 1 in column 0 and "标题" with i in column
    // 1, so row 999 reads "1000" and "标题999". The join makes the form complete on return, yet the
    // model has told its views nothing, because this thread has processed no events meanwhile.
    void AppendFromWorker(std::size_t rows, std::size_t first = 0) {
        std::thread worker([&] {
            for (std::size_t i = first; i < first + rows; ++i) {
                form_.AppendRow("超级列表框1", {std::to_string(i + 1), "标题" + std::to_string(i)});
            }
        });
        worker.join();
    }

    // Declared before `model_`, which is built on it and so has to be destroyed first.
    form::FormModel form_;
    ListTableModel model_{form_, "超级列表框1"};
};

TEST_F(ListTableModelTest, LongCellsAreShownCutAtACharacterAndKeptWhole) {
    std::string huge;
    for (int i = 0; i < 1'000'000; ++i) {
        huge += "标";  // three bytes each
    }
    struct Case {
        std::string cell;
        std::string shown;
    };
    // The limit is 1000 characters, not bytes: 1000 stay as they are, while 1001 become the first
    // 1000 and an ellipsis. The leading "a" in the third case shifts the three-byte characters by
    // one, so 1 + 999 * 3 bytes are kept and a cut at a multiple of three bytes would split a
    // character.
    const std::vector<Case> cases = {
        {std::string(1000, 'a'), std::string(1000, 'a')},
        {std::string(1001, 'a'), std::string(1000, 'a') + "…"},
        {"a" + huge, "a" + huge.substr(0, 999 * 3) + "…"},
        {huge, huge.substr(0, 1000 * 3) + "…"},
    };
    for (const Case& c : cases) {
        form_.AppendRow("超级列表框1", {"1", c.cell});
    }
    ProcessEventsUntil([this] { return model_.rowCount() == 4; });
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const QModelIndex cell = model_.index(static_cast<int>(row), 1);
        EXPECT_EQ(ToUtf8(model_.data(cell).toString()), cases[row].shown) << row;
        EXPECT_EQ(ToUtf8(model_.data(cell, Qt::ToolTipRole).toString()), cases[row].shown) << row;
        // Only what the model hands to a view is shortened; the form still returns the full cell.
        EXPECT_EQ(form_.Cell("超级列表框1", row, 1), cases[row].cell) << row;
    }
}

TEST_F(ListTableModelTest, HeadersComeFromTheInventory) {
    ASSERT_EQ(model_.columnCount(), 11);
    EXPECT_EQ(ToUtf8(model_.headerData(1, Qt::Horizontal).toString()), "标题");
    EXPECT_EQ(ToUtf8(model_.headerData(9, Qt::Horizontal).toString()), "视频作者");
    EXPECT_EQ(ToUtf8(model_.headerData(10, Qt::Horizontal).toString()), "进度");
    // Valid sections run from 0 to 10, so 11 is the first one past the end and has to give an
    // invalid QVariant.
    EXPECT_FALSE(model_.headerData(11, Qt::Horizontal).isValid());
    // A second model on the same form, bound to another list. Its last column is 9 instead of 10,
    // so the place of "进度" depends on the list.
    ListTableModel feed(form_, "超级列表框2");
    EXPECT_EQ(feed.columnCount(), 10);
    EXPECT_EQ(ToUtf8(feed.headerData(8, Qt::Horizontal).toString()), "预留3");
    EXPECT_EQ(ToUtf8(feed.headerData(9, Qt::Horizontal).toString()), "进度");
}

TEST_F(ListTableModelTest, AFailedRowsStatusTellsTheReasonInItsTooltip) {
    ListTableModel feed(form_, "超级列表框2");
    struct Case {
        form::ControlName list;
        // A reference, since a QObject cannot be copied.
        ListTableModel& model;
        std::size_t progressColumn;
    };
    for (const Case& c : {Case{"超级列表框1", model_, 10}, Case{"超级列表框2", feed, 9}}) {
        // Sized so that the progress cell is the last one: 11 cells for the first list, 10 for the
        // second. Cells not set below stay empty.
        std::vector<std::string> failed(c.progressColumn + 1);
        failed[5] = "失败";
        failed[c.progressColumn] = "下载器退出码 1：youtube.exe: HTTP status 404";
        std::vector<std::string> done(c.progressColumn + 1);
        done[5] = "完成";
        done[c.progressColumn] = "1.5 MB";
        // A failed row with an empty progress cell has no reason to tell, so its tooltip falls
        // back to the status text itself.
        std::vector<std::string> unexplained(c.progressColumn + 1);
        unexplained[5] = "失败";
        form_.AppendRow(c.list, failed);
        form_.AppendRow(c.list, done);
        form_.AppendRow(c.list, unexplained);
        c.model.Flush();
        const auto tip = [&](int row) {
            return ToUtf8(c.model.data(c.model.index(row, 5), Qt::ToolTipRole).toString());
        };
        EXPECT_EQ(tip(0), "下载器退出码 1：youtube.exe: HTTP status 404");
        EXPECT_EQ(ToUtf8(c.model.data(c.model.index(0, 5)).toString()), "失败");
        EXPECT_EQ(tip(1), "完成");
        EXPECT_EQ(tip(2), "失败");
    }
}

TEST_F(ListTableModelTest, RowsAppendedByAWorkerArriveAsOneBatchOnTheNextTick) {
    ViewRecord record(model_);
    AppendFromWorker(1000);
    EXPECT_EQ(model_.rowCount(), 0) << "the view learns of rows only on the GUI thread's tick";
    ASSERT_TRUE(ProcessEventsUntil([&] { return model_.rowCount() == 1000; }));
    // A thousand appends give one rowsInserted signal, with both ends included. The next five rows
    // continue at 1000 and end at 1004.
    EXPECT_EQ(record.inserted, (std::vector<std::pair<int, int>>{{0, 999}}));
    EXPECT_EQ(ToUtf8(model_.data(model_.index(999, 1)).toString()), "标题999");

    AppendFromWorker(5, 1000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return model_.rowCount() == 1005; }));
    EXPECT_EQ(record.inserted, (std::vector<std::pair<int, int>>{{0, 999}, {1000, 1004}}));
}

TEST_F(ListTableModelTest, ChangedCellsAreRepaintedAsOneRectangle) {
    AppendFromWorker(10);
    // Flushed before the record is attached, so the insertion of the setup rows does not count as
    // a change under test.
    model_.Flush();
    ViewRecord record(model_);
    std::thread worker([&] {
        form_.SetCell("超级列表框1", 5, 5, "下载中");
        form_.SetCell("超级列表框1", 7, 1, "新标题");
        form_.SetCell("超级列表框1", 6, 8, "3");
    });
    worker.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !record.changed.empty(); }));
    // The rectangle spans the lowest and highest row and column among (5, 5), (7, 1) and (6, 8).
    // Its corners need not be cells that changed.
    EXPECT_EQ(record.changed, (std::vector<std::array<int, 4>>{{5, 1, 7, 8}}));
    EXPECT_EQ(ToUtf8(model_.data(model_.index(5, 5)).toString()), "下载中");
    EXPECT_TRUE(record.inserted.empty());
}

TEST_F(ListTableModelTest, ProgressCellsAreRepaintedOneByOneAndOnlyOnceATick) {
    AppendFromWorker(10);
    model_.Flush();
    ViewRecord record(model_);
    // Many rows downloading at once: a rectangle over them would repaint the whole list.
    std::thread worker([&] {
        // Nine writes to three progress cells before one flush: each cell is reported once and
        // reads the last text, "2%".
        for (int update = 0; update < 3; ++update) {
            for (std::size_t row : {8u, 1u, 4u}) {
                form_.SetCell("超级列表框1", row, 10, std::to_string(update) + "%");
            }
        }
        form_.SetCell("超级列表框1", 4, 5, "完成");
    });
    worker.join();
    model_.Flush();
    // The status cell comes first with a rectangle of its own, then the progress cells by
    // ascending row, although they were written in the order 8, 1, 4. Row 4 appears twice because
    // two of its cells changed.
    EXPECT_EQ(record.changed, (std::vector<std::array<int, 4>>{
                                  {4, 5, 4, 5}, {1, 10, 1, 10}, {4, 10, 4, 10}, {8, 10, 8, 10}}));
    EXPECT_EQ(ToUtf8(model_.data(model_.index(8, 10)).toString()), "2%");
}

TEST_F(ListTableModelTest, ACellOfARowNotYetShownIsToldOnlyAsAnInsertedRow) {
    AppendFromWorker(2);
    model_.Flush();
    ViewRecord record(model_);
    AppendFromWorker(1, 2);
    form_.SetCell("超级列表框1", 2, 5, "完成");
    model_.Flush();
    // dataChanged for row 2 would name a row the views have not been told of. The inserted row
    // already brings the new status with it.
    EXPECT_TRUE(record.changed.empty());
    EXPECT_EQ(record.inserted, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(model_.rowCount(), 3);
    EXPECT_EQ(ToUtf8(model_.data(model_.index(2, 5)).toString()), "完成");
}

TEST_F(ListTableModelTest, ClearingTheListResetsTheView) {
    AppendFromWorker(50);
    model_.Flush();
    ViewRecord record(model_);
    // Clearing and refilling before a single tick is told as one reset. No insertion follows it,
    // as the views read the two new rows after the reset.
    std::thread worker([&] {
        form_.ClearRows("超级列表框1");
        form_.AppendRow("超级列表框1", {"1", "重新加载"});
        form_.AppendRow("超级列表框1", {"2", "第二个"});
    });
    worker.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return record.resets > 0; }));
    EXPECT_EQ(record.resets, 1);
    EXPECT_TRUE(record.inserted.empty());
    EXPECT_EQ(model_.rowCount(), 2);
    EXPECT_EQ(ToUtf8(model_.data(model_.index(0, 1)).toString()), "重新加载");
}

TEST_F(ListTableModelTest, ARowTheViewKnowsButTheListLostReadsEmptyUntilTheNextTick) {
    AppendFromWorker(3);
    model_.Flush();
    form_.ClearRows("超级列表框1");
    // The row count is what the views were last told, not what the form holds now. Between ticks a
    // view may still ask for row 2 of an emptied list, and that has to give an empty text.
    EXPECT_EQ(model_.rowCount(), 3);
    EXPECT_EQ(model_.data(model_.index(2, 1)).toString(), QString());
    model_.Flush();
    EXPECT_EQ(model_.rowCount(), 0);
}

}  // namespace
}  // namespace corvane::app::qt
