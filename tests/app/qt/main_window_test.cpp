/*
 * Drives a MainWindow built on an AppContext and checks that its widgets and the FormModel stay in
 * step both ways. Changes to the form reach the widgets at the GUI thread's tick, or at once
 * through SyncFromModel, while input to a widget is written into the form or runs the command set
 * there. Widgets are looked up by their control name, and the inventory of control specs says what
 * each should show and where it sits. Menus are noted by RecordingUiServices, so tests can read
 * which ones were asked for. Tests that depend on geometry show the window first and let events
 * run before measuring.
 */
#include "app/qt/main_window.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/qt/browser_frame.h"
#include "app/qt/framed_caption.h"
#include "app/qt/qt_text.h"
#include "tests/app/qt/qt_test_support.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::app::qt {
namespace {

using form::ControlKind;
using testing::ProcessEventsUntil;
using testing::TestApplication;

// Where `widget` is drawn, in the coordinates of `window`.
QRect RectIn(const QWidget* window, const QWidget* widget) {
    // mapTo needs `window` to be an ancestor of `widget`, or the widget itself.
    return {widget->mapTo(window, QPoint()), widget->size()};
}

// The caption a widget shows: a label's text, a button's, a group box's title.
QString ShownCaption(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    // Other widgets give an empty string, which the layout check takes as having no caption to
    // fit.
    return {};
}

// A button's text without the Alt key it shows in brackets at its end.
std::string WithoutMnemonic(const std::string& shown) {
    const std::size_t open = shown.rfind("(&");
    // The bracket has to be exactly "(&", one character and ")", four in all, at the very end:
    // "停止下载(&D)" becomes "停止下载". Brackets elsewhere in a text are left alone.
    return open != std::string::npos && open + 4 == shown.size() && shown.back() == ')'
               ? shown.substr(0, open)
               : shown;
}

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : context_(runFolder_.Path(), form::AppConfig{}, ui_) {
        // Qt needs the application object before the first widget, so the window is made here in
        // the body and not in the initializer list.
        TestApplication();
        window_ = std::make_unique<MainWindow>(context_);
    }

    form::FormModel& Form() { return context_.Form(); }
    template <typename T>
    T* Get(std::string_view name) {
        // Searches by object name and type together, so a control that exists as another widget
        // class gives null, just like an unknown name.
        return window_->findChild<T*>(ToQString(name));
    }

    // On the page the tabs show now, every control of the inventory placed there is
    // visible, lies inside the window (and inside its group box), overlaps no other
    // control and is not squeezed below what its caption needs; the controls of the
    // other pages are hidden.
    void ExpectTheShownPageLaidOut() {
        const QRect inside = window_->rect();
        std::vector<std::pair<std::string_view, QRect>> placed;
        for (const form::ControlSpec& spec : form::MainWindowControls()) {
            if (spec.kind == ControlKind::kPopupMenu) {
                continue;
            }
            SCOPED_TRACE(std::string(spec.name));
            QWidget* widget = Get<QWidget>(spec.name);
            // A fatal failure leaves only this helper; the calling test goes on to its next page.
            ASSERT_NE(widget, nullptr);
            const form::Placement& placement = spec.placement;
            const auto* tabs = placement.tab.empty() ? nullptr : Get<QTabWidget>(placement.tab);
            // A control outside the tabs counts as shown on every page. For nested tabs the
            // current index is not enough: the inner tab control keeps its index while the outer
            // one shows another page, so it has to be visible as well.
            const bool onShownPage =
                tabs == nullptr || (tabs->isVisible() && tabs->currentIndex() == placement.page);
            EXPECT_EQ(widget->isVisible(), onShownPage);
            if (!onShownPage) {
                continue;
            }
            const QRect rect = RectIn(window_.get(), widget);
            EXPECT_FALSE(rect.isEmpty());
            EXPECT_TRUE(inside.contains(rect)) << "outside the window";
            if (!placement.group.empty()) {
                // Both rectangles are in window coordinates, so they compare directly however
                // deeply the control is nested.
                EXPECT_TRUE(RectIn(window_.get(), Get<QWidget>(placement.group)).contains(rect))
                    << "outside its group box";
            }
            if (!ShownCaption(widget).isEmpty()) {
                // The layout can squeeze a widget below its hint without any error, and the text
                // is then clipped; comparing the real size with the hint catches that.
                const QSize needed = widget->minimumSizeHint();
                EXPECT_GE(widget->width(), needed.width()) << "the caption is cut off";
                EXPECT_GE(widget->height(), needed.height()) << "the caption is cut off";
            }
            // Tab controls, group boxes and the status bar hold other controls; the rest sit
            // side by side.
            if (spec.kind != ControlKind::kTabControl && spec.kind != ControlKind::kGroupBox &&
                spec.kind != ControlKind::kStatusBar) {
                // Each control is compared with those placed before it, so every pair on the page
                // is checked once.
                for (const auto& [other, otherRect] : placed) {
                    EXPECT_FALSE(rect.intersects(otherRect)) << "covers " << other;
                }
                placed.emplace_back(spec.name, rect);
            }
        }
    }

    // The order of these members matters: the context is built from the folder and the UI
    // services, and the window from the context. Destruction runs in reverse, so the window goes
    // while everything it uses still exists.
    test_support::TempDir runFolder_{"corvane-main-window"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    std::unique_ptr<MainWindow> window_;
};

// The visible texts of a control whose caption frames edit boxes, left to right.
std::vector<std::string> FramedTexts(QWidget* head) {
    std::vector<std::string> texts;
    if (auto* label = qobject_cast<QLabel*>(head)) {
        texts.push_back(ToUtf8(label->text()));
    } else {
        // `head` must be a label or a button, as the cast is not checked.
        texts.push_back(ToUtf8(static_cast<QAbstractButton*>(head)->text()));
    }
    QLayout* row = nullptr;
    // A parent may have several nested layouts; the one wanted holds `head` directly, and indexOf
    // gives -1 for the others.
    for (QLayout* layout : head->parentWidget()->findChildren<QLayout*>()) {
        if (layout->indexOf(head) >= 0) {
            row = layout;
        }
    }
    for (int i = row->indexOf(head) + 1; i < row->count(); ++i) {
        // widget() is null for spacers and nested layouts, and qobject_cast passes that null on,
        // so such items are skipped.
        if (auto* label = qobject_cast<QLabel*>(row->itemAt(i)->widget())) {
            // Labels without an object name are pieces of the caption. A named one is a control of
            // its own and does not belong to this text.
            if (label->objectName().isEmpty()) {
                texts.push_back(ToUtf8(label->text()));
            }
        }
    }
    return texts;
}

TEST_F(MainWindowTest, EveryControlOfTheInventoryIsShownWithItsNameAndCaption) {
    EXPECT_EQ(ToUtf8(window_->windowTitle()), "Corvanev9.3");
    for (form::ControlName control : form::AllControls()) {
        const form::ControlSpec& spec = control.Spec();
        SCOPED_TRACE(std::string(spec.name));
        if (spec.kind == ControlKind::kPopupMenu) {
            continue;  // built when it opens
        }
        QWidget* widget = Get<QWidget>(spec.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(window_->Control(spec.name), widget);
        EXPECT_EQ(widget->window(), window_.get()) << "not placed on the window";
        const std::string caption = Form().Text(control);
        const QString accessible = widget->accessibleName();
        // A caption with edit boxes in its gaps is split over several widgets, so the head shows
        // just its first piece. The accessible name still has to be the whole caption, which is
        // why only the comparison of the shown text is skipped.
        const bool framed = !FramedBoxes(spec.name).empty();
        switch (spec.kind) {
            case ControlKind::kLabel:
            case ControlKind::kButton:
            case ControlKind::kCheckBox:
            case ControlKind::kRadioButton: {
                EXPECT_EQ(ToUtf8(accessible), caption);
                const std::string shown =
                    spec.kind == ControlKind::kLabel
                        ? ToUtf8(static_cast<QLabel*>(widget)->text())
                        : ToUtf8(static_cast<QAbstractButton*>(widget)->text());
                // A main button adds its Alt key to what it shows: "开始监控(&M)".
                if (!framed) {
                    EXPECT_EQ(WithoutMnemonic(shown), caption);
                }
                break;
            }
            case ControlKind::kGroupBox:
                EXPECT_EQ(ToUtf8(static_cast<QGroupBox*>(widget)->title()), caption);
                EXPECT_EQ(ToUtf8(accessible), caption);
                break;
            case ControlKind::kEditBox:
                if (spec.multiline) {
                    auto* edit = qobject_cast<QPlainTextEdit*>(widget);
                    ASSERT_NE(edit, nullptr);
                    // The form's text is converted first, because Qt's plain text separates lines
                    // with a bare LF where the form may hold CR LF.
                    EXPECT_EQ(edit->toPlainText(), MultilineToQt(caption));
                } else {
                    auto* edit = qobject_cast<QLineEdit*>(widget);
                    ASSERT_NE(edit, nullptr);
                    EXPECT_EQ(ToUtf8(edit->text()), caption);
                }
                EXPECT_FALSE(accessible.isEmpty()) << "an edit box is named after its label";
                break;
            case ControlKind::kComboBox: {
                auto* combo = qobject_cast<QComboBox*>(widget);
                ASSERT_NE(combo, nullptr);
                // Fatal on purpose: the loop below indexes spec.items by the combo box's count, so
                // the two sizes have to agree first. The tab and list cases do the same.
                ASSERT_EQ(combo->count(), static_cast<int>(spec.items.size()));
                for (int i = 0; i < combo->count(); ++i) {
                    EXPECT_EQ(ToUtf8(combo->itemText(i)), spec.items[i]);
                }
                EXPECT_EQ(combo->currentIndex(), 0);
                break;
            }
            case ControlKind::kTabControl: {
                auto* tabs = qobject_cast<QTabWidget*>(widget);
                ASSERT_NE(tabs, nullptr);
                ASSERT_EQ(tabs->count(), static_cast<int>(spec.items.size()));
                for (int i = 0; i < tabs->count(); ++i) {
                    EXPECT_EQ(ToUtf8(tabs->tabText(i)), spec.items[i]);
                }
                break;
            }
            case ControlKind::kListView: {
                auto* view = qobject_cast<QTableView*>(widget);
                ASSERT_NE(view, nullptr);
                ASSERT_EQ(view->model()->columnCount(), static_cast<int>(spec.items.size()));
                for (int i = 0; i < view->model()->columnCount(); ++i) {
                    EXPECT_EQ(ToUtf8(view->model()->headerData(i, Qt::Horizontal).toString()),
                              spec.items[i]);
                }
                EXPECT_FALSE(accessible.isEmpty());
                break;
            }
            case ControlKind::kProgressBar:
                EXPECT_NE(qobject_cast<QProgressBar*>(widget), nullptr);
                break;
            case ControlKind::kStatusBar:
                EXPECT_EQ(window_->statusBar(), widget);
                break;
            case ControlKind::kFrame:
                EXPECT_EQ(window_->BrowserView(), widget);
                break;
            case ControlKind::kPopupMenu:
                break;
        }
        // Applies across the kinds above: check boxes and radio buttons alike have to start in the
        // state the form holds.
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button && button->isCheckable()) {
            EXPECT_EQ(button->isChecked(), Form().Checked(control));
        }
    }
}

TEST_F(MainWindowTest, CaptionsWithGapsShowTheirBoxesInTheGaps) {
    struct Case {
        std::string_view control;
        std::vector<std::string> texts;
        // Each edit box with the name it should have, which is the piece of caption just before
        // its gap. "编辑框_监控位置" follows the second piece, so it is named "正在监控第" and not "输出日志".
        std::vector<std::pair<std::string_view, std::string>> boxNames;
    };
    const Case cases[] = {
        {"选择框_输出日志",
         {"输出日志", "正在监控第", "个账号"},
         {{"编辑框_监控位置", "正在监控第"}}},
        {"标签7",
         {"自动监控关键词页面，最多采集", "页，刷新间隔", "秒"},
         {{"编辑框_关键词监控深度", "自动监控关键词页面，最多采集"},
          {"编辑框_关键词刷新间隔秒", "页，刷新间隔"}}},
        {"标签5",
         {"自动一直监控类目类目列表，刷新间隔", "秒，监控页数："},
         {{"编辑框_监控间隔时间", "自动一直监控类目类目列表，刷新间隔"},
          {"编辑框_监控深度", "秒，监控页数："}}},
        {"选择框_磁盘不足告警",
         {"磁盘空间不足", "M自动暂停"},
         {{"编辑框_空间容量限制", "磁盘空间不足"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control));
        QWidget* head = Get<QWidget>(c.control);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(FramedTexts(head), c.texts);
        for (const auto& [box, name] : c.boxNames) {
            EXPECT_EQ(ToUtf8(Get<QWidget>(box)->accessibleName()), name) << box;
        }
    }
    // The box sits in the second gap, after "正在监控第".
    QWidget* box = Get<QWidget>("编辑框_监控位置");
    QWidget* head = Get<QWidget>("选择框_输出日志");
    window_->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window_->isVisible(); }));
    // Page 0 is chosen and events are processed before measuring, so the positions come from a
    // finished layout.
    Get<QTabWidget>("选择夹1")->setCurrentIndex(0);
    QCoreApplication::processEvents();
    // The box has to start to the right of where the check box ends, since the second piece of
    // caption stands between them.
    EXPECT_GT(box->mapTo(window_.get(), QPoint()).x(),
              head->mapTo(window_.get(), QPoint()).x() + head->width());
}

TEST_F(MainWindowTest, EditBoxesAreNamedAfterTheLabelBesideThem) {
    // The name is the label's text as it stands, with its colon, full-width or plain. The log pane
    // takes the first piece of a check box's caption, and a combo box is named by the same rule.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"编辑框_网址", "当前网址："},
        {"编辑框1账号间隔", "每个账号之间间隔毫秒："},
        {"编辑框_保存目录", "下载视频保存文件夹:"},
        {"编辑框7", "粉丝大于："},
        {"编辑框_google", "浏览器路径"},
        {"编辑框_日志", "输出日志"},
        {"组合框1", "不借助浏览器模拟，直接选择类目，批量下载，请选择需要采集的类目："},
    };
    for (const auto& [box, name] : cases) {
        EXPECT_EQ(ToUtf8(Get<QWidget>(box)->accessibleName()), name) << box;
    }
}

TEST_F(MainWindowTest, FitsItsSizeAndLaysOutEveryPageInsideIt) {
    window_->show();
    // windowHandle() is null until the native window exists, and a visible widget may not be on
    // screen yet. Waiting for exposure keeps the size and position checks from running too early.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }));
    EXPECT_EQ(window_->size(), QSize(form::kWindowWidth, form::kWindowHeight));
    EXPECT_EQ(window_->pos(), QPoint(form::kWindowLeft, form::kWindowTop));
    // Rows and a path are filled in so that the pages are measured with content, which must not
    // push any control out of place.
    Form().AppendRow("超级列表框1",
                     {"1", "一个视频的标题", "v0d00fg10000", "https://p3.example/cover.jpg",
                      "7000000000000000001", "", "", "", "", "作者甲"});
    Form().AppendRow("超级列表框2", {"1", "类目视频", "v0200", "", "7000000000000000002", "完成"});
    Form().SetText("编辑框_保存目录", "/home/user/Corvane/down");
    window_->SyncFromModel();

    auto* outer = Get<QTabWidget>("选择夹2");
    auto* inner = Get<QTabWidget>("选择夹1");
    for (int page = 0; page < outer->count(); ++page) {
        outer->setCurrentIndex(page);
        // The inner tabs are walked only while the outer control is on page 0; each other outer
        // page is checked once.
        const int innerPages = page == 0 ? inner->count() : 1;
        for (int sub = 0; sub < innerPages; ++sub) {
            if (page == 0) {
                inner->setCurrentIndex(sub);
            }
            // Changing the page only schedules part of the layout work, so events have to run
            // before rectangles are read.
            QCoreApplication::processEvents();
            SCOPED_TRACE("page " + std::to_string(page) + "." + std::to_string(sub));
            ExpectTheShownPageLaidOut();
        }
    }
    // Choosing pages is input: the model follows.
    EXPECT_EQ(Form().Selection("选择夹2"), outer->count() - 1);
    EXPECT_EQ(Form().Selection("选择夹1"), inner->count() - 1);
}

TEST_F(MainWindowTest, ModelChangesFromAWorkerShowAfterTheCoalescingTick) {
    std::thread worker([&] {
        Form().SetText("编辑框_网址", "https://www.ixigua.com/home/42/");
        Form().SetText("按钮_下载", "停止下载");
        Form().SetText("标签_下载提示", "下载中 2");
        Form().SetText("状态条1", "正在监控第 3 个");
        Form().SetChecked("选择框_无界面", true);
        Form().SetChecked("单选框_监控所有", true);
        Form().SetSelection("组合框1", 3);
        Form().SetSelection("选择夹2", 2);
        Form().SetProgress("进度条1", 40);
        Form().SetText("编辑框_网址list", "甲\r\n乙");
    });
    worker.join();
    // Nothing is shown before the GUI thread's next tick.
    EXPECT_EQ(Get<QLineEdit>("编辑框_网址")->text(), QString());
    // The progress bar only tells that the tick has run. All the writes were made before the join,
    // so the checks below expect every one of them to be shown by then.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Get<QProgressBar>("进度条1")->value() == 40; }));
    EXPECT_EQ(ToUtf8(Get<QLineEdit>("编辑框_网址")->text()), "https://www.ixigua.com/home/42/");
    // The Alt key is added again to a text set at run time, while the accessible name stays free
    // of it.
    EXPECT_EQ(ToUtf8(Get<QPushButton>("按钮_下载")->text()), "停止下载(&D)");
    EXPECT_EQ(ToUtf8(Get<QPushButton>("按钮_下载")->accessibleName()), "停止下载");
    EXPECT_EQ(ToUtf8(Get<QLabel>("标签_下载提示")->text()), "下载中 2");
    EXPECT_EQ(ToUtf8(window_->statusBar()->findChild<QLabel*>()->text()), "正在监控第 3 个");
    EXPECT_TRUE(Get<QCheckBox>("选择框_无界面")->isChecked());
    EXPECT_TRUE(Get<QRadioButton>("单选框_监控所有")->isChecked());
    EXPECT_FALSE(Get<QRadioButton>("单选框_监控30")->isChecked());
    EXPECT_EQ(Get<QComboBox>("组合框1")->currentIndex(), 3);
    EXPECT_EQ(Get<QTabWidget>("选择夹2")->currentIndex(), 2);
    // CR LF in the form is shown as a single LF.
    EXPECT_EQ(Get<QPlainTextEdit>("编辑框_网址list")->toPlainText(), QString::fromUtf8("甲\n乙"));
}

// Counts the model's writes to one control.
class WriteCounter final : public form::FormObserver {
public:
    explicit WriteCounter(std::size_t control) : control_(control) {}
    void ControlChanged(std::size_t control, form::ControlProperty) override {
        // Changes of any property count, not just text, so a write-back of any sort to this
        // control shows up.
        if (control == control_) {
            ++writes;
        }
    }
    std::atomic<int> writes{0};

private:
    std::size_t control_;
};

TEST_F(MainWindowTest, ModelDrivenUpdatesAreNotWrittenBack) {
    struct Case {
        form::ControlName control;
        std::string text;
    };
    // A bare LF would come back as CR LF if the widget wrote its text back.
    for (const Case& c : {Case{"编辑框_日志", "第一行\n第二行"},
                          Case{"编辑框_网址", "https://a.test/"}, Case{"编辑框_监控位置", "7"}}) {
        SCOPED_TRACE(std::string(c.control.Name()));
        WriteCounter counter(c.control.Index());
        Form().AddObserver(&counter);
        Form().SetText(c.control, c.text);
        window_->SyncFromModel();
        // The one write is the SetText above. If the widget's own change signal reached the form
        // during the sync, the count would be 2.
        EXPECT_EQ(counter.writes.load(), 1);
        EXPECT_EQ(Form().Text(c.control), c.text);
        // The form was given a bare pointer, so the counter has to be removed before it goes out
        // of scope at the end of this pass.
        Form().RemoveObserver(&counter);
    }
    // Unchecking every radio button of a group is a model state the widgets must show.
    Form().SetChecked("单选框_监控30", false);
    Form().SetChecked("单选框_监控所有", false);
    window_->SyncFromModel();
    EXPECT_FALSE(Get<QRadioButton>("单选框_监控30")->isChecked());
    EXPECT_FALSE(Get<QRadioButton>("单选框_监控所有")->isChecked());
    EXPECT_FALSE(Form().Checked("单选框_监控30"));
}

TEST_F(MainWindowTest, TheLogPaneAppendsAndKeepsTheNewestLineInView) {
    auto* log = Get<QPlainTextEdit>("编辑框_日志");
    context_.AppendLog("开始");
    context_.AppendLog("第二行");
    window_->SyncFromModel();
    // Each log entry ends its own line, so two entries leave a line break at the end of the text.
    EXPECT_EQ(log->toPlainText(), QString::fromUtf8("开始\n第二行\n"));
    EXPECT_TRUE(log->textCursor().atEnd());
    // A text that no longer continues the old one has to replace it; appending alone would leave
    // the two lines standing.
    Form().SetText("编辑框_日志", "");
    window_->SyncFromModel();
    EXPECT_EQ(log->toPlainText(), QString());
}

TEST_F(MainWindowTest, UserInputWritesIntoTheModel) {
    std::vector<std::string> clicked;
    for (form::ControlName button : {form::ControlName("按钮_下载"), form::ControlName("按钮12"),
                                     form::ControlName("按钮2")}) {
        // The command captures the button by value, because the loop variable is gone by the time
        // of the click.
        Form().SetCommand(button, [&clicked, button] { clicked.emplace_back(button.Name()); });
    }
    Get<QLineEdit>("编辑框_保存目录")->setText(QString::fromUtf8("/data/视频"));
    Get<QPlainTextEdit>("编辑框_网址list")->setPlainText(QString::fromUtf8("甲\n乙\n"));
    Get<QCheckBox>("选择框_作者昵称")->click();
    Get<QRadioButton>("单选框_昵称")->click();
    Get<QRadioButton>("单选框_昵称")->click();  // a second click keeps it checked
    Get<QComboBox>("组合框1")->setCurrentIndex(5);
    Get<QTabWidget>("选择夹1")->setCurrentIndex(3);
    Get<QPushButton>("按钮_下载")->click();
    Get<QPushButton>("按钮12")->click();
    Get<QPushButton>("按钮2")->click();

    EXPECT_EQ(Form().Text("编辑框_保存目录"), "/data/视频");
    // The widget's LF goes back into the form as CR LF, the reverse of what is done when showing.
    EXPECT_EQ(Form().Text("编辑框_网址list"), "甲\r\n乙\r\n");
    EXPECT_TRUE(Form().Checked("选择框_作者昵称"));
    EXPECT_TRUE(Form().Checked("单选框_昵称"));
    // Checking one radio button unchecks its neighbour in the form too, not only on screen.
    EXPECT_FALSE(Form().Checked("单选框_标题"));
    EXPECT_EQ(Form().Selection("组合框1"), 5);
    EXPECT_EQ(Form().Selection("选择夹1"), 3);
    EXPECT_EQ(clicked, (std::vector<std::string>{"按钮_下载", "按钮12", "按钮2"}));

    for (int i = 0; i < 3; ++i) {
        Form().AppendRow("超级列表框1", {std::to_string(i + 1)});
    }
    // The view has to know the three rows before one of them can be selected.
    window_->SyncFromModel();
    Get<QTableView>("超级列表框1")->selectRow(2);
    EXPECT_EQ(Form().Selection("超级列表框1"), 2);
    // A worker's selection is shown, and not echoed back as a different one.
    Form().SetSelection("超级列表框1", 0);
    window_->SyncFromModel();
    EXPECT_EQ(Get<QTableView>("超级列表框1")->selectionModel()->selectedRows().front().row(), 0);
    Form().ClearRows("超级列表框1");
    window_->SyncFromModel();
    // With the rows gone there is nothing to select, and the form holds -1 for that.
    EXPECT_EQ(Form().Selection("超级列表框1"), -1);
}

TEST_F(MainWindowTest, EnterInTheAddressBoxRunsItsCommandOnTheTypedText) {
    std::vector<std::string> opened;
    // The command reads the address from the form and not from the widget, so the typed text must
    // have been written there before Enter runs it.
    Form().SetCommand("编辑框_网址", [&] { opened.push_back(Form().Text("编辑框_网址")); });
    const auto pressEnter = [](QWidget* box) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers straight to the widget and returns when it is handled, so the box
        // needs no focus and the result can be checked at once.
        QCoreApplication::sendEvent(box, &press);
    };
    QLineEdit* address = Get<QLineEdit>("编辑框_网址");
    address->insert(QString::fromUtf8("www.ixigua.com/home/42/"));  // as typed
    pressEnter(address);
    EXPECT_EQ(opened, std::vector<std::string>{"www.ixigua.com/home/42/"});
    // A box without a command takes Enter as nothing.
    pressEnter(Get<QLineEdit>("编辑框_保存目录"));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(MainWindowTest, ALeftPressOnALabelWithACommandRunsIt) {
    int presses = 0;
    Form().SetCommand("标签_发布百家", [&] { ++presses; });
    QLabel* quote = Get<QLabel>("标签_发布百家");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), quote->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(quote, &press);
    // The same press with the right button must not run the command, so the count stays at 1.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), quote->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(quote, &right);
    EXPECT_EQ(presses, 1);
}

TEST_F(MainWindowTest, ARightClickOnAListSelectsTheRowUnderTheMouseAndOpensItsMenu) {
    for (int i = 0; i < 5; ++i) {
        Form().AppendRow("超级列表框1", {std::to_string(i + 1), "标题" + std::to_string(i)});
        Form().AppendRow("超级列表框2", {std::to_string(i + 1)});
    }
    // The clicks below are aimed by row rectangles and viewport height, which need a view that is
    // shown and laid out.
    window_->show();
    Get<QTabWidget>("选择夹1")->setCurrentIndex(3);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Get<QTableView>("超级列表框1")->isVisible(); }));
    window_->SyncFromModel();

    // Both the event and its point belong to the viewport, the area under the header, and
    // visualRect uses the same coordinates, so a cell's centre can be passed on unchanged.
    auto rightClick = [](QTableView* view, QPoint point) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                view->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    QTableView* downloads = Get<QTableView>("超级列表框1");
    rightClick(downloads, downloads->visualRect(downloads->model()->index(3, 1)).center());
    EXPECT_EQ(Form().Selection("超级列表框1"), 3);
    EXPECT_EQ(downloads->selectionModel()->selectedRows().front().row(), 3);
    EXPECT_EQ(ui_.Menus(), std::vector<std::string>{"下载菜单"});

    // Below the last row: nothing selected, the menu opens all the same.
    rightClick(downloads, QPoint(10, downloads->viewport()->height() - 2));
    EXPECT_EQ(Form().Selection("超级列表框1"), -1);
    EXPECT_EQ(ui_.Menus(), (std::vector<std::string>{"下载菜单", "下载菜单"}));

    // The feed list has a menu of its own.
    QTableView* feed = Get<QTableView>("超级列表框2");
    rightClick(feed, feed->visualRect(feed->model()->index(1, 1)).center());
    EXPECT_EQ(Form().Selection("超级列表框2"), 1);
    EXPECT_EQ(ui_.Menus().back(), "采集列表菜单");

    // Asks for the menu directly, without a mouse event, so the list need not be on the page
    // shown.
    window_->OpenListMenu("超级列表框_筛选", QPoint(1, 1));
    EXPECT_EQ(ui_.Menus().back(), "作者筛选菜单");
}

TEST_F(MainWindowTest, ClosingByTheTitleBarRunsTheCloseHandler) {
    int closes = 0;
    window_->SetCloseHandler([&] { ++closes; });
    window_->show();
    // close() returns true only if the window accepted the close event, so the handler runs
    // without holding the window open.
    EXPECT_TRUE(window_->close());
    EXPECT_EQ(closes, 1);
}

TEST_F(MainWindowTest, TheBrowserFrameShowsFramesAndReportsInputInFramePixels) {
    BrowserFrame* frame = window_->BrowserView();
    frame->resize(400, 300);
    // Twice the widget's size each way, so a point in the widget is doubled: (100, 75) is reported
    // as (200, 150).
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::blue);
    frame->ShowFrame(image);
    QPointF reported;
    Qt::MouseButton button = Qt::NoButton;
    QObject::connect(frame, &BrowserFrame::mouseInput, frame,
                     [&](QEvent::Type, QPointF point, Qt::MouseButton which, Qt::MouseButtons,
                         Qt::KeyboardModifiers) {
                         reported = point;
                         button = which;
                     });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 75),
                      frame->mapToGlobal(QPointF(100, 75)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &press);
    EXPECT_EQ(button, Qt::LeftButton);
    EXPECT_EQ(reported, QPointF(200, 150));
    int tabs = 0;
    QObject::connect(frame, &BrowserFrame::keyInput, frame,
                     [&](QEvent::Type type, int key, Qt::KeyboardModifiers, QString, bool) {
                         // Counts presses of Tab alone; a release or another key adds nothing.
                         tabs += type == QEvent::KeyPress && key == Qt::Key_Tab;
                     });
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // Qt normally uses Tab to move the focus before a widget's key handler sees it. Sending the
    // event to the whole widget takes that path, so the test fails if the frame does not keep the
    // key for itself.
    QCoreApplication::sendEvent(frame, &tab);
    EXPECT_EQ(tabs, 1) << "Tab goes to the page, not to the next widget";
}

}  // namespace
}  // namespace corvane::app::qt
