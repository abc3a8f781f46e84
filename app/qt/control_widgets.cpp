/*
 * Builds one Qt widget for each control specification that has one and keeps them in the order of
 * the specifications. The constructor makes two passes: the first creates the widgets, the second
 * ties radio buttons into exclusive groups, which needs the buttons to exist. Top-level widgets
 * are created without a parent, so the code that lays them out has to take them over. Afterwards
 * widgets are looked up by the name in their specification.
 */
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
#include "app/qt/list_columns.h"
#include "app/qt/list_sort_filter_model.h"
#include "app/qt/list_table_model.h"
#include "app/qt/qt_text.h"
#include "form/control_names.h"

namespace corvane::app::qt {

namespace {

using form::ControlKind;

// Builds a table view over two models: ListTableModel reads the form model, and
// ListSortFilterModel sits on top of it, so sorting and filtering leave the form's order alone.
// Row numbers from the view belong to the upper model and must be mapped before they are used on
// the lower one. Both models are children of the view and are deleted with it.
QTableView* CreateListView(form::FormModel& form, ControlWidget& control) {
    const form::ControlName list = form::ControlName::AtIndex(control.index);
    auto* view = new QTableView;
    control.listModel = new ListTableModel(form, list, view);
    control.viewModel = new ListSortFilterModel(list, view);
    control.viewModel->setSourceModel(control.listModel);
    view->setModel(control.viewModel);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    // The view shows no menu of its own; it emits customContextMenuRequested for a listener to
    // handle.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Fixed heights and preset widths: a list of 100,000 rows must never be measured row
    // by row.
    QHeaderView* rows = view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // One height for all rows, taken from the view's font plus six pixels.
    rows->setDefaultSectionSize(view->fontMetrics().height() + 6);
    SetUpListColumns(*view, control.spec->items);
    // The download lists sort by a click on a header and keep their columns where the user
    // drags them.
    if (list == form::controls::kDownloadList || list == form::controls::kFeedList) {
        // Unsorted at first, the form model's order; a third click on a header returns to it.
        QHeaderView* columns = view->horizontalHeader();
        // Has to come before sorting is enabled, because enabling it sorts at once by whatever
        // column the indicator names; -1 names none.
        columns->setSortIndicator(-1, Qt::AscendingOrder);
        columns->setSortIndicatorClearable(true);
        columns->setSectionsMovable(true);
        view->setSortingEnabled(true);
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
        // Set before Create, because CreateListView turns the index into the name of the list its
        // model reads.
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
        // The lookup inserts a null pointer for a new key, and the reference lets the code below
        // fill that entry in place. Two buttons on the same page with different group names
        // therefore end up in separate groups.
        QButtonGroup*& group = radioGroups[{at.tab, at.page, at.group}];
        if (!group) {
            group = new QButtonGroup(owner);
        }
        // The cast relies on Create making a QRadioButton for this kind; the two have to change
        // together.
        group->addButton(static_cast<QRadioButton*>(control.widget));
        control.radioGroup = group;
    }
}

// Makes the widget for one specification and stores it in the entry only at the end. Captions are
// not set here, apart from tab titles and combo box items, which come from the specification's
// items.
void ControlWidgets::Create(ControlWidget& control, form::FormModel& form) {
    const form::ControlSpec& spec = *control.spec;
    QWidget* widget = nullptr;
    switch (spec.kind) {
        case ControlKind::kTabControl: {
            auto* tabs = new QTabWidget;
            for (std::string_view page : spec.items) {
                // Each tab starts as an empty page, in the order of the items, so a tab's index
                // equals its item's index.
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
            // The stretch of 1 gives the text the bar's spare width.
            status->addWidget(control.statusText, 1);
            widget = status;
            break;
        }
        case ControlKind::kFrame:
            widget = new BrowserFrame;
            break;
        case ControlKind::kPopupMenu:
            // A popup menu gets no widget here, so its entry keeps the pointer it started with.
            // The entry itself stays, which keeps the later indexes in step with the
            // specifications.
            return;
    }
    widget->setObjectName(ToQString(spec.name));
    if (!FramedBoxes(spec.name).empty()) {
        // Counts at least one piece, so an empty caption adds no labels. The loop starts at 1
        // because only the pieces after the first need a label of their own: a caption of three
        // pieces adds two.
        const std::size_t pieces = std::max<std::size_t>(CaptionPieces(spec.text).size(), 1);
        for (std::size_t i = 1; i < pieces; ++i) {
            control.captionTail.push_back(CreateLabel());
        }
    }
    control.widget = widget;
}

// Compares names one by one and returns null for an unknown name. The pointer refers into
// controls_ and stays valid only while that vector is not resized.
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
