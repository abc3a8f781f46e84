#include "app/qt/download_list_tools.h"

#include <optional>

#include <QBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>

#include "app/qt/control_widgets.h"
#include "app/qt/list_sort_filter_model.h"
#include "app/qt/qt_text.h"
#include "form/control_names.h"

namespace corvane::app::qt {

namespace {

constexpr std::string_view kFilterCaption = "筛选：标题、作者或状态";

// The command of a list's menu that Delete runs: the one that takes rows off the list and
// leaves the task files on disk, so 加载本地任务 brings them back. The feed list's menu has
// none.
std::optional<form::CommandName> DeleteCommandOf(form::ControlName list) {
    if (list == form::controls::kDownloadList) {
        return form::CommandName::MenuItem("下载菜单", "清空下载列表");
    }
    return std::nullopt;
}

}  // namespace

DownloadListTools::DownloadListTools(form::FormModel& form, const ControlWidgets& controls,
                                     QObject* parent)
    : QObject(parent), form_(form) {
    lists_ = {{form::controls::kDownloadList, "按钮_下载"},
              {form::controls::kFeedList, "按钮_开始下载"}};
    for (ListTools& tools : lists_) {
        SetUp(tools, controls);
    }
}

QLineEdit* DownloadListTools::FilterBox(form::ControlName list) const {
    for (const ListTools& tools : lists_) {
        if (tools.list == list) {
            return tools.filter;
        }
    }
    return nullptr;
}

void DownloadListTools::SetUp(ListTools& tools, const ControlWidgets& controls) {
    const ControlWidget& control = controls.At(tools.list.Index());
    auto* view = static_cast<QTableView*>(control.widget);
    QWidget* page = view->parentWidget();

    auto* filter = new QLineEdit;
    filter->setObjectName(QStringLiteral("listFilter_") + ToQString(tools.list.Name()));
    filter->setPlaceholderText(ToQString(kFilterCaption));
    filter->setAccessibleName(ToQString(kFilterCaption));
    filter->setClearButtonEnabled(true);
    // Right above its list, wherever the page put the list.
    if (auto* layout = qobject_cast<QBoxLayout*>(page ? page->layout() : nullptr);
        layout && layout->indexOf(view) >= 0) {
        layout->insertWidget(layout->indexOf(view), filter);
    } else {
        filter->setParent(page);
    }
    ListSortFilterModel* shown = control.viewModel;
    connect(filter, &QLineEdit::textChanged, shown, &ListSortFilterModel::SetFilterText);
    tools.filter = filter;

    // The page's shortcuts act only while the page is shown.
    auto* find = new QShortcut(QKeySequence::Find, page);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, filter, [filter] {
        filter->setFocus(Qt::ShortcutFocusReason);
        filter->selectAll();
    });
    auto* start = new QShortcut(QKeySequence(Qt::Key_F5), page);
    start->setContext(Qt::WindowShortcut);
    const form::ControlName button = tools.startButton;
    connect(start, &QShortcut::activated, this, [this, button] { StartDownloads(button); });

    if (const auto command = DeleteCommandOf(tools.list)) {
        auto* remove = new QShortcut(QKeySequence::Delete, view);
        remove->setContext(Qt::WidgetShortcut);
        connect(remove, &QShortcut::activated, this, [this, view, command = *command] {
            if (view->selectionModel()->hasSelection()) {
                form_.Click(command);
            }
        });
    }
}

void DownloadListTools::StartDownloads(form::ControlName button) {
    // The button reads "开始下载" while nothing runs; a second F5 must not stop what the
    // first one started.
    if (form_.Text(button) == button.Spec().text) {
        form_.Click(button);
    }
}

}  // namespace corvane::app::qt
