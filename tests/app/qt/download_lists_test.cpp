/*
 * Exercises the main window's two download lists against the form model: column layout, remembered
 * view state, filtering, sorting, selection and keys. The fixture holds one run folder and one
 * context, over which a window can be destroyed and built again; that is how the tests see what
 * data/view.ini carries from one window to the next. Rows are added to the model, and
 * SyncFromModel brings them to the views. Sorting and filtering rearrange only the view, so many
 * checks compare a row as shown with the model row it stands for.
 */
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/qt/main_window.h"
#include "app/qt/qt_text.h"
#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "tests/app/qt/qt_test_support.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::app::qt {
namespace {

namespace columns = form::download_columns;
using form::controls::kDownloadList;
using form::controls::kFeedList;
using testing::ProcessEventsUntil;

constexpr auto kFilterCaption = "筛选：标题、作者或状态";

// The window over a run folder, with the download lists' pages a click away.
class DownloadListsTest : public ::testing::Test {
protected:
    // Qt allows no widget without an application object, so TestApplication comes before the
    // window is made.
    DownloadListsTest() : context_(runFolder_.Path(), form::AppConfig{}, ui_) {
        testing::TestApplication();
        window_ = std::make_unique<MainWindow>(context_);
    }

    form::FormModel& Form() { return context_.Form(); }
    // The cast is unchecked: `list` must name a control that really is a table.
    QTableView* View(form::ControlName list) {
        return static_cast<QTableView*>(window_->Control(list.Name()));
    }
    // Found by object name; null when the window has no filter box for the list.
    QLineEdit* Filter(form::ControlName list) {
        return window_->findChild<QLineEdit*>(QStringLiteral("listFilter_") +
                                              ToQString(list.Name()));
    }

    // Shows the window on the page of `list` and waits until the list is drawn.
    void ShowListPage(form::ControlName list) {
        window_->show();
        // The download list sits two levels deep, on the fourth inner page of the first outer
        // page; the feed list is directly on the second outer page.
        auto* outer = static_cast<QTabWidget*>(window_->Control("选择夹2"));
        if (list == kDownloadList) {
            outer->setCurrentIndex(0);
            static_cast<QTabWidget*>(window_->Control("选择夹1"))->setCurrentIndex(3);
        } else {
            outer->setCurrentIndex(1);
        }
        // windowHandle is null until the native window exists, so it is tested first. A failed
        // assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return window_->windowHandle() && window_->windowHandle()->isExposed() &&
                   View(list)->isVisible();
        }));
        // Widgets get keyboard focus only in an active window, and the key tests depend on focus.
        window_->activateWindow();
        QCoreApplication::processEvents();
    }

    // Ten video rows: "序号" 1..10, titles and authors to filter by.
    void AddVideoRows() {
        // The values are spread for the filter and sort checks: five titles of each kind by odd
        // and even number, authors split after row 5, and a single failure in row 3. In an empty
        // list the model index is the number minus one.
        for (int i = 1; i <= 10; ++i) {
            std::vector<std::string> row(form::inventory::kDownloadColumns.size());
            row[columns::kNumber] = std::to_string(i);
            row[columns::kTitle] = (i % 2 ? "王者 " : "吃鸡 ") + std::to_string(i);
            row[columns::kArticleId] = "70000000000000000" + std::to_string(10 + i);
            row[columns::kStatus] = i == 3 ? "失败" : "";
            row[columns::kNickname] = i <= 5 ? "作者甲" : "作者乙";
            Form().AppendRow(kDownloadList, row);
        }
        window_->SyncFromModel();
    }

    // Opens the file anew at each call, so a polling caller sees later writes; a file that is not
    // there yet reads as empty.
    QByteArray ViewSettingsText() const {
        QFile file(ToQString((runFolder_.Path() / "data" / "view.ini").string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The form row a click on the view's row `viewRow` selects.
    int SelectViewRow(form::ControlName list, int viewRow) {
        View(list)->selectRow(viewRow);
        return Form().Selection(list);
    }

    // Members are destroyed in reverse order, so the window goes first, while the context, the UI
    // and the folder it works with still exist.
    test_support::TempDir runFolder_{"corvane-download-lists"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(DownloadListsTest, EveryColumnOfBothListsIsInSightAtTheFirstWindowSize) {
    const std::string longAddress = "https://p3.example/" + std::string(300, 'x') + "/cover.jpg";
    std::vector<std::string> row(form::inventory::kDownloadColumns.size(), "x");
    row[columns::kCover] = longAddress;
    Form().AppendRow(kDownloadList, row);
    // The cover is the fourth cell here too, so the tooltip check below can use the same column
    // constant for both lists.
    Form().AppendRow(kFeedList, {"1", "类目视频", "v0200", longAddress, "7000000000000000002"});
    for (form::ControlName list : {kDownloadList, kFeedList}) {
        SCOPED_TRACE(std::string(list.Name()));
        ShowListPage(list);
        window_->SyncFromModel();
        QTableView* view = View(list);
        QHeaderView* header = view->horizontalHeader();
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        // The last column in sight, which a moved column could make different from the last one in
        // the model. Its right edge must lie within the viewport.
        const int last = header->logicalIndex(header->count() - 1);
        EXPECT_EQ(ToUtf8(view->model()->headerData(last, Qt::Horizontal).toString()), "进度");
        EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last),
                  view->viewport()->width());
        for (int column = 0; column < header->count(); ++column) {
            const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(column), view->fontMetrics().horizontalAdvance(caption))
                << ToUtf8(caption) << " is cut";
        }
        // The title takes the room the others leave.
        EXPECT_GE(header->sectionSize(static_cast<int>(columns::kTitle)),
                  header->sectionSize(static_cast<int>(columns::kArticleId)));
        // A cut cell has all of it in its tooltip.
        const QModelIndex cover = view->model()->index(0, static_cast<int>(columns::kCover));
        EXPECT_EQ(ToUtf8(cover.data(Qt::ToolTipRole).toString()), longAddress);
    }
}

TEST_F(DownloadListsTest, WidthsOrderAndSortComeBackInTheNextWindow) {
    // Shown and closed with nothing chosen: nothing to remember.
    ShowListPage(kDownloadList);
    window_.reset();
    EXPECT_FALSE(ViewSettingsText().contains("[columns]"));

    window_ = std::make_unique<MainWindow>(context_);
    AddVideoRows();
    QHeaderView* header = View(kDownloadList)->horizontalHeader();
    // These are model column numbers; they stay with a column wherever it is moved.
    const int address = static_cast<int>(columns::kMediaId);
    const int progress = static_cast<int>(columns::kDownloadProgress);
    header->resizeSection(address, 150);
    // Written a moment later, before the window closes.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ViewSettingsText().contains("150"); }));
    // moveSection counts positions as shown, so the column number is turned into its visual index
    // first.
    header->moveSection(header->visualIndex(progress), 1);
    View(kDownloadList)->sortByColumn(static_cast<int>(columns::kNumber), Qt::DescendingOrder);
    View(kFeedList)->horizontalHeader()->resizeSection(address, 77);
    // Nothing waits for the delayed write this time, so closing has to store the latest changes
    // itself. The old window must also be gone before the next one is built, or the new one would
    // read the file too early.
    window_.reset();
    EXPECT_TRUE(ViewSettingsText().contains("[columns]"));

    window_ = std::make_unique<MainWindow>(context_);
    header = View(kDownloadList)->horizontalHeader();
    EXPECT_EQ(header->sectionSize(address), 150);
    EXPECT_EQ(header->visualIndex(progress), 1);
    EXPECT_EQ(header->sortIndicatorSection(), static_cast<int>(columns::kNumber));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The rows live in the context and outlast the window; the new view only has to be filled from
    // them.
    window_->SyncFromModel();
    // Sorted as text, "9" would come first and the selection would be 8.
    EXPECT_EQ(SelectViewRow(kDownloadList, 0), 9) << "row 10 first, sorted as numbers";
    EXPECT_EQ(View(kFeedList)->horizontalHeader()->sectionSize(address), 77);
    // -1 means no sort column: the two lists remember their state separately.
    EXPECT_EQ(View(kFeedList)->horizontalHeader()->sortIndicatorSection(), -1);
}

TEST_F(DownloadListsTest, AStateThatDoesNotFitTheListIsIgnored) {
    {
        // Scoped so that QSettings writes the file out on destruction, before the next window
        // reads it.
        QSettings file(ToQString((runFolder_.Path() / "data" / "view.ini").string()),
                       QSettings::IniFormat);
        file.beginGroup(QStringLiteral("columns"));
        // Each value is wrong in its own way: too few widths, an order that names column 0 twice,
        // and a sort column past the end.
        file.setValue(QStringLiteral("videoList/widths"), QStringList{"10", "20"});
        file.setValue(QStringLiteral("videoList/order"), QStringList{"0", "0", "1"});
        file.setValue(QStringLiteral("videoList/sortColumn"), 99);
    }
    // Taken from the fixture's first window, which was built before the file existed and so shows
    // the default width.
    const int addressWidth =
        View(kDownloadList)->horizontalHeader()->sectionSize(static_cast<int>(columns::kMediaId));
    // The new window is built, and reads the file, before the assignment destroys the old one.
    window_ = std::make_unique<MainWindow>(context_);
    QHeaderView* header = View(kDownloadList)->horizontalHeader();
    EXPECT_EQ(header->sectionSize(static_cast<int>(columns::kMediaId)), addressWidth);
    EXPECT_EQ(header->visualIndex(0), 0);
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST_F(DownloadListsTest, TheFilterBoxShowsMatchingRowsAndTheListKeepsEveryRow) {
    AddVideoRows();
    QLineEdit* filter = Filter(kDownloadList);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(ToUtf8(filter->accessibleName()), kFilterCaption);
    EXPECT_EQ(ToUtf8(filter->placeholderText()), kFilterCaption);
    ASSERT_NE(Filter(kFeedList), nullptr);
    ShowListPage(kDownloadList);
    EXPECT_LT(filter->mapTo(window_.get(), QPoint()).y(),
              View(kDownloadList)->mapTo(window_.get(), QPoint()).y())
        << "above its list";

    QTableView* view = View(kDownloadList);
    struct Case {
        const char* text;
        int rows;
    };
    // The cases match by title (the even rows), by author (rows 6 to 10) and by status (row 3); an
    // empty text shows everything again. The model's count stays at 10 throughout.
    for (const Case& c : {Case{"吃鸡", 5}, Case{"作者乙", 5}, Case{"失败", 1}, Case{"", 10}}) {
        SCOPED_TRACE(c.text);
        filter->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(view->model()->rowCount(), c.rows);
        EXPECT_EQ(Form().RowCount(kDownloadList), 10u);
    }
    // A row chosen among the filtered ones is the form model's row, and rows arriving
    // meanwhile are filtered too.
    filter->setText(QStringLiteral("作者乙"));
    // The filter leaves model rows 5 to 9, so the second one shown is row 6.
    EXPECT_EQ(SelectViewRow(kDownloadList, 1), 6);
    std::vector<std::string> row(form::inventory::kDownloadColumns.size());
    row[columns::kTitle] = "新来的";
    Form().AppendRow(kDownloadList, row);
    window_->SyncFromModel();
    // The new row has no author, so the filter hides it and five rows remain; the selection must
    // stay where it was.
    EXPECT_EQ(view->model()->rowCount(), 5);
    EXPECT_EQ(Form().Selection(kDownloadList), 6);
}

TEST_F(DownloadListsTest, ASelectionInASortedListAddressesTheFormModelsRow) {
    AddVideoRows();
    ShowListPage(kDownloadList);
    QTableView* view = View(kDownloadList);
    // With ten rows in descending order, view row v is model row 9 - v. That gives 0 to 9 and 9 to
    // 0 here, model row 7 at view row 2, and view row 4 for model row 5 further down.
    view->sortByColumn(static_cast<int>(columns::kNumber), Qt::DescendingOrder);
    // The form model's order is untouched.
    EXPECT_EQ(Form().Cell(kDownloadList, 0, columns::kNumber), "1");
    EXPECT_EQ(SelectViewRow(kDownloadList, 0), 9);
    EXPECT_EQ(SelectViewRow(kDownloadList, 9), 0);

    // The model's selection shows on the row that holds it.
    Form().SetSelection(kDownloadList, 7);
    window_->SyncFromModel();
    EXPECT_EQ(view->selectionModel()->selectedRows().front().row(), 2);

    // A right click selects the form row under the mouse for the menu's commands.
    window_->OpenListMenu(kDownloadList, view->visualRect(view->model()->index(4, 1)).center());
    EXPECT_EQ(Form().Selection(kDownloadList), 5);
    EXPECT_EQ(ui_.Menus().back(), "下载菜单");
}

TEST_F(DownloadListsTest, TheKeysDeleteStartAndFind) {
    AddVideoRows();
    Form().AppendRow(kFeedList, {"1", "类目视频"});
    // Each command records what it is called.
    std::vector<std::string> ran;
    struct Recorded {
        form::CommandName command;
        const char* label;
    };
    // Deleting all local tasks is recorded as well, although no key should run it: a Delete that
    // reached it would show up in `ran`.
    const Recorded commands[] = {
        {"按钮_下载", "按钮_下载"},
        {"按钮_开始下载", "按钮_开始下载"},
        {"按钮_开始", "按钮_开始"},
        {form::CommandName::MenuItem("下载菜单", "清空下载列表"), "清空下载列表"},
        {"删除所有本地任务", "删除所有本地任务"},
    };
    for (const auto& [command, label] : commands) {
        // The label is captured by value because the loop's binding ends with each turn; `ran` is
        // captured by reference and collects across all commands.
        Form().SetCommand(command, [&ran, label] { ran.emplace_back(label); });
    }
    using Ran = std::vector<std::string>;

    ShowListPage(kDownloadList);
    QTableView* view = View(kDownloadList);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(ran.empty()) << "no row selected, nothing deleted";
    view->selectRow(2);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(ran, Ran{"清空下载列表"}) << "rows only: the task files stay";
    ran.clear();

    QTest::keyClick(view, Qt::Key_F5);
    EXPECT_EQ(ran, Ran{"按钮_下载"});
    ran.clear();
    // Running already: F5 does not stop it.
    Form().SetText("按钮_下载", "停止下载");
    // Only the button's caption has changed, so this text is what tells F5 that a download is
    // running.
    QTest::keyClick(view, Qt::Key_F5);
    EXPECT_TRUE(ran.empty());

    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Filter(kDownloadList)->hasFocus());

    // The same keys act on the list in front: F5 here runs the feed list's own start command, not
    // the download list's.
    ShowListPage(kFeedList);
    View(kFeedList)->setFocus();
    QTest::keyClick(View(kFeedList), Qt::Key_F5);
    EXPECT_EQ(ran, Ran{"按钮_开始下载"});
    ran.clear();
    QTest::keyClick(View(kFeedList), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Filter(kFeedList)->hasFocus());
    View(kFeedList)->selectRow(0);
    // Ctrl+F left the focus in the filter box. It goes back to the list, with a row selected, so
    // that neither a missing focus nor a missing selection explains why Delete does nothing.
    View(kFeedList)->setFocus();
    QTest::keyClick(View(kFeedList), Qt::Key_Delete);
    EXPECT_TRUE(ran.empty()) << "the feed list's menu deletes nothing";

    // A main button's Alt key; its name stays what a person reads.
    static_cast<QTabWidget*>(window_->Control("选择夹2"))->setCurrentIndex(0);
    // Qt triggers a button's Alt key only while the button is visible, so its page is brought to
    // the front first.
    static_cast<QTabWidget*>(window_->Control("选择夹1"))->setCurrentIndex(0);
    QCoreApplication::processEvents();
    auto* monitor = static_cast<QPushButton*>(window_->Control("按钮_开始"));
    // The ampersand is Qt's mark for the Alt key and belongs to the widget's caption alone; the
    // accessible name and the form model's text stay without it.
    EXPECT_EQ(ToUtf8(monitor->text()), "开始监控(&M)");
    EXPECT_EQ(ToUtf8(monitor->accessibleName()), "开始监控");
    EXPECT_EQ(Form().Text("按钮_开始"), "开始监控");
    // Sent to the window and not to the button, so the key has to find the button through its Alt
    // shortcut.
    QTest::keyClick(window_.get(), Qt::Key_M, Qt::AltModifier);
    // The button shows itself pressed for a moment first.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, Ran{"按钮_开始"});
}

}  // namespace
}  // namespace corvane::app::qt
