#include "app/qt/control_widgets.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

#include "app/qt/browser_frame.h"
#include "app/qt/framed_caption.h"
#include "app/qt/list_table_model.h"
#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {

using form::ControlKind;

int ColumnWidth(std::string_view header, const QFontMetrics& metrics) {
    struct Width {
        std::string_view header;
        int ems;
    };
    // Wide enough for what the columns usually hold: a 19-digit id, a title, an address, a
    // progress line ("37.5%  12.1/32.3 MB  4.2 MB/s").
    constexpr Width kWidths[] = {{"序号", 5},  {"标题", 22}, {"昵称", 12}, {"主页地址", 20},
                                 {"地址", 10}, {"封面", 10}, {"进度", 20}};
    const int em = metrics.horizontalAdvance(QLatin1Char('M'));
    if (header == "视频id" || header == "作者id") {
        return metrics.horizontalAdvance(QString(19, QLatin1Char('0'))) + 2 * em;
    }
    for (const Width& width : kWidths) {
        if (width.header == header) {
            return width.ems * em;
        }
    }
    return std::max(6 * em, metrics.horizontalAdvance(ToQString(header)) + 3 * em);
}

QTableView* CreateListView(form::FormModel& form, ControlWidget& control) {
    auto* view = new QTableView;
    control.listModel = new ListTableModel(form, form::ControlName::AtIndex(control.index), view);
    view->setModel(control.listModel);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Fixed heights and preset widths: a list of 100,000 rows must never be measured row
    // by row.
    QHeaderView* rows = view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(view->fontMetrics().height() + 6);
    QHeaderView* columns = view->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    columns->setHighlightSections(false);
    for (int i = 0; i < static_cast<int>(control.spec->items.size()); ++i) {
        columns->resizeSection(i, ColumnWidth(control.spec->items[i], view->fontMetrics()));
    }
    return view;
}

QLabel* CreateLabel() {
    auto* label = new QLabel;
    // Captions can come from outside (a quote service, a page): never read them as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

ControlWidgets::ControlWidgets(form::FormModel& form, QObject* owner) {
    auto specs = form::MainWindowControls();
    controls_.resize(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        controls_[i].spec = &specs[i];
        controls_[i].index = i;
        Create(controls_[i], form);
    }
    // Radio buttons are exclusive per page and group box, as in the form model, whatever
    // widget the layout happens to put them in.
    std::map<std::tuple<std::string_view, int, std::string_view>, QButtonGroup*> radioGroups;
    for (ControlWidget& control : controls_) {
        if (control.spec->kind != ControlKind::kRadioButton) {
            continue;
        }
        const form::Placement& at = control.spec->placement;
        QButtonGroup*& group = radioGroups[{at.tab, at.page, at.group}];
        if (!group) {
            group = new QButtonGroup(owner);
        }
        group->addButton(static_cast<QRadioButton*>(control.widget));
        control.radioGroup = group;
    }
}

void ControlWidgets::Create(ControlWidget& control, form::FormModel& form) {
    const form::ControlSpec& spec = *control.spec;
    QWidget* widget = nullptr;
    switch (spec.kind) {
        case ControlKind::kTabControl: {
            auto* tabs = new QTabWidget;
            for (std::string_view page : spec.items) {
                tabs->addTab(new QWidget, ToQString(page));
            }
            widget = tabs;
            break;
        }
        case ControlKind::kGroupBox:
            widget = new QGroupBox;
            break;
        case ControlKind::kLabel:
            widget = CreateLabel();
            break;
        case ControlKind::kEditBox:
            if (spec.multiline) {
                auto* edit = new QPlainTextEdit;
                edit->setLineWrapMode(QPlainTextEdit::NoWrap);
                widget = edit;
            } else {
                widget = new QLineEdit;
            }
            break;
        case ControlKind::kButton:
            widget = new QPushButton;
            break;
        case ControlKind::kCheckBox:
            widget = new QCheckBox;
            break;
        case ControlKind::kRadioButton:
            widget = new QRadioButton;
            break;
        case ControlKind::kComboBox: {
            auto* combo = new QComboBox;
            for (std::string_view item : spec.items) {
                combo->addItem(ToQString(item));
            }
            widget = combo;
            break;
        }
        case ControlKind::kListView:
            widget = CreateListView(form, control);
            break;
        case ControlKind::kProgressBar: {
            auto* progress = new QProgressBar;
            progress->setRange(0, 100);
            widget = progress;
            break;
        }
        case ControlKind::kStatusBar: {
            auto* status = new QStatusBar;
            control.statusText = CreateLabel();
            status->addWidget(control.statusText, 1);
            widget = status;
            break;
        }
        case ControlKind::kFrame:
            widget = new BrowserFrame;
            break;
        case ControlKind::kPopupMenu:
            return;
    }
    widget->setObjectName(ToQString(spec.name));
    if (!FramedBoxes(spec.name).empty()) {
        const std::size_t pieces = std::max<std::size_t>(CaptionPieces(spec.text).size(), 1);
        for (std::size_t i = 1; i < pieces; ++i) {
            control.captionTail.push_back(CreateLabel());
        }
    }
    control.widget = widget;
}

const ControlWidget* ControlWidgets::Find(std::string_view name) const {
    for (const ControlWidget& control : controls_) {
        if (control.spec->name == name) {
            return &control;
        }
    }
    return nullptr;
}

QWidget* ControlWidgets::Widget(std::string_view name) const {
    const ControlWidget* control = Find(name);
    return control ? control->widget : nullptr;
}

}  // namespace corvane::app::qt
