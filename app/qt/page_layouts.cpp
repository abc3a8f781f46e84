#include "app/qt/page_layouts.h"

#include <initializer_list>
#include <string_view>

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>

#include "app/qt/control_widgets.h"
#include "app/qt/framed_caption.h"
#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {

// Builds the pages; every control is named as a form::ControlName, so a name missing
// from the inventory does not compile.
class PageBuilder {
public:
    explicit PageBuilder(const ControlWidgets& controls) : controls_(controls) {}

    QWidget* W(form::ControlName name) const { return controls_.At(name.Index()).widget; }
    QString Caption(form::ControlName name) const { return ToQString(name.Spec().text); }
    QWidget* Page(form::ControlName tabControl, int page) const {
        return static_cast<QTabWidget*>(W(tabControl))->widget(page);
    }

    // A row of widgets, left aligned unless a stretch is asked for elsewhere.
    QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool trailingStretch = true) const {
        auto* row = new QHBoxLayout;
        for (QWidget* widget : widgets) {
            row->addWidget(widget);
        }
        if (trailingStretch) {
            row->addStretch(1);
        }
        return row;
    }

    // A box named after the label beside it, which also moves focus to it on its mnemonic.
    void Names(form::ControlName label, form::ControlName box) const {
        if (auto* caption = qobject_cast<QLabel*>(W(label))) {
            caption->setBuddy(W(box));
        }
        W(box)->setAccessibleName(Caption(label));
    }
    void NameAfter(form::ControlName box, const QString& text) const {
        W(box)->setAccessibleName(text);
    }

    // Short numeric boxes need only a few characters of room.
    void Narrow(form::ControlName box, int characters) const {
        QWidget* widget = W(box);
        widget->setFixedWidth(
            widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters + 16);
    }

    // The pieces of a caption with its boxes in the gaps, each box named after the piece
    // before it.
    QHBoxLayout* FramedRow(form::ControlName framer) const {
        const ControlWidget* control = &controls_.At(framer.Index());
        const auto boxes = FramedBoxes(framer.Name());
        const auto pieces = CaptionPieces(control->spec->text);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        QString pieceBefore;
        for (const FrameSlot& slot : FrameSlots(control->captionTail.size() + 1, boxes.size())) {
            if (slot.kind == FrameSlot::kBox) {
                // The frame table's boxes are checked against the inventory by its test.
                const form::ControlName box = *form::ControlName::Find(boxes[slot.index]);
                row->addWidget(W(box));
                NameAfter(box, pieceBefore);
                continue;
            }
            row->addWidget(slot.index == 0 ? control->widget
                                           : control->captionTail[slot.index - 1]);
            pieceBefore = slot.index < pieces.size() ? ToQString(pieces[slot.index]) : QString();
        }
        row->addStretch(1);
        return row;
    }

    void LayOutWindow(QMainWindow& window) const;
    void LayOutCollectPage() const;
    void LayOutAuthorMonitorPage() const;
    void LayOutBrowserSettingsPage() const;
    void LayOutPageMonitorPage() const;
    void LayOutDownloadTaskPage() const;
    void LayOutBrowserPage() const;
    void LayOutFeedPage() const;
    void LayOutGeneralSettingsPage() const;
    void LayOutAuthorFilterPage() const;

private:
    const ControlWidgets& controls_;
};

void PageBuilder::LayOutWindow(QMainWindow& window) const {
    auto* outer = static_cast<QTabWidget*>(W("选择夹2"));
    // The close button sits where the eye looks for it, on the tab row's right end.
    auto* corner = new QWidget;
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 4, 2);
    cornerLayout->addWidget(W("按钮2"));
    outer->setCornerWidget(corner, Qt::TopRightCorner);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addWidget(outer);
    window.setCentralWidget(central);
    auto* status = static_cast<QStatusBar*>(W("状态条1"));
    // The downloads' count and speed keep their own place at the right end.
    status->addPermanentWidget(W("标签_下载速度"));
    window.setStatusBar(status);
}

// 模拟模拟采集: the browser's address and commands above the inner tab control.
void PageBuilder::LayOutCollectPage() const {
    auto* page = new QVBoxLayout(Page("选择夹2", 0));
    auto* address = new QHBoxLayout;
    address->addWidget(W("标签2"));
    address->addWidget(W("编辑框_网址"), 1);
    address->addWidget(W("按钮4"));
    address->addWidget(W("按钮_下载搜索页"));
    address->addWidget(W("按钮5"));
    address->addWidget(W("按钮_添加链接"));
    Names("标签2", "编辑框_网址");
    page->addLayout(address);
    page->addLayout(
        Row({W("按钮3"), W("选择框_无界面"), W("选择框_嵌入软件"), W("标签_浏览器提示")}));
    page->addWidget(W("选择夹1"), 1);
}

// 监控作者功能: the author list on the left, range, log and progress on the right.
void PageBuilder::LayOutAuthorMonitorPage() const {
    auto* page = new QHBoxLayout(Page("选择夹1", 0));

    auto* authors = new QVBoxLayout;
    authors->addWidget(W("标签1监控作者列表"));
    authors->addWidget(W("编辑框_网址list"), 1);
    authors->addLayout(Row({W("按钮9"), W("按钮_开始"), W("按钮8")}));
    Names("标签1监控作者列表", "编辑框_网址list");
    page->addLayout(authors, 2);

    auto* range = new QVBoxLayout(W("分组框7"));
    range->addWidget(W("单选框_监控30"));
    range->addWidget(W("单选框_监控所有"));

    auto* progress = new QVBoxLayout;
    progress->addWidget(W("分组框7"));
    progress->addWidget(W("选择框_按频率监控"));
    // Five authors and their rates: wrapped, or the column would widen with every visit.
    auto* upcoming = static_cast<QLabel*>(W("标签_监控预告"));
    upcoming->setWordWrap(true);
    progress->addWidget(upcoming);
    progress->addLayout(FramedRow("选择框_输出日志"));
    Narrow("编辑框_监控位置", 6);
    progress->addWidget(W("编辑框_日志"), 1);
    // The log box sits right below the check box that switches it on.
    NameAfter("编辑框_日志",
              ToQString(CaptionPieces(controls_.Find("选择框_输出日志")->spec->text)[0]));
    progress->addWidget(W("标签_组件更新"));
    progress->addWidget(W("进度条1"));
    NameAfter("进度条1", ToQString("监控作者功能"));
    page->addLayout(progress, 3);
}

// 设置: the browser's path and the waits between authors and videos.
void PageBuilder::LayOutBrowserSettingsPage() const {
    auto* page = new QVBoxLayout(Page("选择夹1", 1));
    page->addLayout(Row({W("按钮_初始化")}));

    auto* path = new QHBoxLayout(W("分组框15"));
    path->addWidget(W("编辑框_google"));
    NameAfter("编辑框_google", Caption("分组框15"));
    page->addWidget(W("分组框15"));

    auto* waits = new QFormLayout;
    waits->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    waits->addRow(W("标签3"), W("编辑框1账号间隔"));
    waits->addRow(W("标签4"), W("编辑框2视频间隔"));
    Names("标签3", "编辑框1账号间隔");
    Names("标签4", "编辑框2视频间隔");
    Narrow("编辑框1账号间隔", 10);
    Narrow("编辑框2视频间隔", 10);
    page->addLayout(waits);

    auto* range = new QVBoxLayout(W("分组框2"));
    range->addWidget(W("选择框_监控长视频"));
    range->addWidget(W("选择框_监控小视频"));
    page->addWidget(W("分组框2"));
    page->addStretch(1);
}

// 搜索和类目监控: one group per monitor, its page address, then its framed row of settings.
void PageBuilder::LayOutPageMonitorPage() const {
    auto* page = new QVBoxLayout(Page("选择夹1", 2));

    auto* keyword = new QVBoxLayout(W("分组框8"));
    keyword->addWidget(W("编辑框_关键词页面"));
    NameAfter("编辑框_关键词页面", Caption("分组框8"));
    QHBoxLayout* keywordRow = FramedRow("标签7");
    keywordRow->addWidget(W("按钮_监控关键词"));
    keyword->addLayout(keywordRow);
    Narrow("编辑框_关键词监控深度", 5);
    Narrow("编辑框_关键词刷新间隔秒", 5);
    page->addWidget(W("分组框8"));

    auto* category = new QVBoxLayout(W("分组框_监控类目"));
    category->addWidget(W("编辑框_分类url"));
    NameAfter("编辑框_分类url", Caption("分组框_监控类目"));
    QHBoxLayout* categoryRow = FramedRow("标签5");
    categoryRow->addWidget(W("按钮_监控类目"));
    category->addLayout(categoryRow);
    Narrow("编辑框_监控间隔时间", 5);
    Narrow("编辑框_监控深度", 5);
    page->addWidget(W("分组框_监控类目"));
    page->addStretch(1);
}

// 视频下载任务: the download list across the page, its switches above and below it.
void PageBuilder::LayOutDownloadTaskPage() const {
    auto* page = new QVBoxLayout(Page("选择夹1", 3));
    auto* top = new QHBoxLayout;
    top->addWidget(W("按钮_下载"));
    top->addWidget(W("选择框_作者昵称"));
    top->addWidget(W("标签_下载提示"));
    top->addStretch(1);
    top->addWidget(W("标签10"));
    page->addLayout(top);
    page->addWidget(W("超级列表框1"), 1);
    NameAfter("超级列表框1", ToQString("视频下载任务"));

    auto* lookAlike = new QHBoxLayout(W("分组框10"));
    lookAlike->addWidget(W("标签14"));
    lookAlike->addSpacing(12);
    lookAlike->addWidget(W("选择框_雷同检测_好看视频"));
    lookAlike->addWidget(W("选择框_雷同检测_优酷"));
    lookAlike->addWidget(W("选择框_雷同检测_腾讯视频"));
    lookAlike->addStretch(1);
    page->addWidget(W("分组框10"));
}

// 浏览器: the embedded browser fills the page.
void PageBuilder::LayOutBrowserPage() const {
    auto* page = new QVBoxLayout(Page("选择夹1", 4));
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(W("外形框1"));
    NameAfter("外形框1", ToQString("浏览器"));
}

// 批量类目下载（推荐）: category and collector on top, the feed list, its scheduler below.
void PageBuilder::LayOutFeedPage() const {
    auto* page = new QVBoxLayout(Page("选择夹2", 1));
    page->addLayout(Row({W("透明标签2"), W("组合框1"), W("按钮_开始采集")}));
    Names("透明标签2", "组合框1");
    page->addWidget(W("超级列表框2"), 1);
    NameAfter("超级列表框2", ToQString("批量类目下载（推荐）"));
    page->addLayout(Row({W("按钮_开始下载"), W("标签8")}));
}

// 通用设置: download settings, the save folder and the settings commands.
void PageBuilder::LayOutGeneralSettingsPage() const {
    auto* page = new QVBoxLayout(Page("选择夹2", 2));

    auto* download = new QVBoxLayout(W("分组框3"));
    auto* counts = new QFormLayout;
    counts->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    counts->addRow(W("标签6"), W("编辑框1线程数"));
    counts->addRow(W("标签9"), W("编辑框_同时下载数量"));
    Names("标签6", "编辑框1线程数");
    Names("标签9", "编辑框_同时下载数量");
    Narrow("编辑框1线程数", 6);
    Narrow("编辑框_同时下载数量", 6);
    download->addLayout(counts);
    download->addLayout(FramedRow("选择框_磁盘不足告警"));
    Narrow("编辑框_空间容量限制", 7);
    download->addWidget(W("选择框_云端去重"));
    download->addLayout(Row({W("按钮6")}));
    page->addWidget(W("分组框3"));

    auto* folder = new QHBoxLayout;
    folder->addWidget(W("标签1"));
    folder->addWidget(W("编辑框_保存目录"), 1);
    folder->addWidget(W("按钮12"));
    Names("标签1", "编辑框_保存目录");
    page->addLayout(folder);
    page->addLayout(Row({W("按钮1"), W("按钮7")}));

    auto* quote = static_cast<QLabel*>(W("标签_发布百家"));
    quote->setWordWrap(true);
    quote->setCursor(Qt::PointingHandCursor);
    page->addSpacing(12);
    page->addWidget(quote);
    page->addStretch(1);
}

// 作者筛选器: the search settings on the left, the authors found on the right.
void PageBuilder::LayOutAuthorFilterPage() const {
    auto* page = new QHBoxLayout(Page("选择夹2", 3));

    // The search settings keep one width, the list takes the rest.
    auto* settingsColumn = new QWidget;
    settingsColumn->setFixedWidth(
        settingsColumn->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 28);
    auto* settings = new QVBoxLayout(settingsColumn);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->addLayout(Row({W("单选框_关键词"), W("单选框4")}));

    auto* keyword = new QVBoxLayout(W("分组框4"));
    keyword->addWidget(W("编辑框_采集关键词"));
    NameAfter("编辑框_采集关键词", Caption("分组框4"));
    keyword->addLayout(Row({W("单选框_标题"), W("单选框_昵称")}));
    settings->addWidget(W("分组框4"));

    auto* category = new QVBoxLayout(W("分组框1"));
    category->addWidget(W("编辑框_类目"));
    NameAfter("编辑框_类目", Caption("分组框1"));
    settings->addWidget(W("分组框1"));

    auto* filter = new QFormLayout(W("分组框9"));
    filter->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    filter->addRow(W("标签13"), W("编辑框7"));
    filter->addRow(W("标签12"), W("编辑框_页码"));
    filter->addRow(W("标签11"), W("编辑框6"));
    filter->addRow(W("选择框_好看视频"));
    Names("标签13", "编辑框7");
    Names("标签12", "编辑框_页码");
    Names("标签11", "编辑框6");
    Narrow("编辑框7", 10);
    Narrow("编辑框_页码", 10);
    Narrow("编辑框6", 10);
    settings->addWidget(W("分组框9"));
    settings->addStretch(1);
    for (form::ControlName box :
         {form::ControlName("编辑框_采集关键词"), form::ControlName("编辑框_类目")}) {
        W(box)->setMaximumHeight(W(box)->fontMetrics().lineSpacing() * 5);
    }

    auto* authors = new QVBoxLayout;
    authors->addLayout(Row({W("按钮10"), W("按钮_导出"), W("按钮13")}));
    authors->addWidget(W("超级列表框_筛选"), 1);
    NameAfter("超级列表框_筛选", ToQString("作者筛选器"));
    authors->addLayout(Row({W("选择框_读取信息"), W("选择框_自动导出")}));

    page->addWidget(settingsColumn);
    page->addLayout(authors, 1);
}

}  // namespace

void LayOutMainWindow(QMainWindow& window, const ControlWidgets& controls) {
    PageBuilder builder(controls);
    builder.LayOutWindow(window);
    builder.LayOutCollectPage();
    builder.LayOutAuthorMonitorPage();
    builder.LayOutBrowserSettingsPage();
    builder.LayOutPageMonitorPage();
    builder.LayOutDownloadTaskPage();
    builder.LayOutBrowserPage();
    builder.LayOutFeedPage();
    builder.LayOutGeneralSettingsPage();
    builder.LayOutAuthorFilterPage();
}

}  // namespace corvane::app::qt
