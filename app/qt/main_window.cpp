/*
 * Creates the control widgets first, since the layout, the binding, the list tools and the column
 * settings all work on them. Model changes reach the lists in batches, so code that needs them
 * current calls SyncFromModel or flushes the list model itself, as OpenListMenu does. There a
 * right click goes from a point to a view row, through the sort and filter model to a form row,
 * and is stored as the form's selection before the menu is shown.
 */
#include "app/qt/main_window.h"

#include <utility>

#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QTableView>

#include "app/qt/browser_frame.h"
#include "app/qt/control_widgets.h"
#include "app/qt/download_list_tools.h"
#include "app/qt/form_binding.h"
#include "app/qt/list_column_settings.h"
#include "app/qt/list_sort_filter_model.h"
#include "app/qt/list_table_model.h"
#include "app/qt/page_layouts.h"
#include "app/qt/qt_text.h"
#include "form/control_names.h"

namespace corvane::app::qt {

MainWindow::MainWindow(form::AppContext& context, QWidget* parent)
    : QMainWindow(parent), context_(context) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(ToQString(form::kWindowCaption));
    controls_ = std::make_unique<ControlWidgets>(context.Form(), this);
    LayOutMainWindow(*this, *controls_);
    move(form::kWindowLeft, form::kWindowTop);
    resize(form::kWindowWidth, form::kWindowHeight);
    binding_ = std::make_unique<FormBinding>(context.Form(), *controls_);
    listTools_ = std::make_unique<DownloadListTools>(context.Form(), *controls_);
    // The download lists' columns as the user left them.
    columnSettings_ = std::make_unique<ListColumnSettings>(context.RunPath("data/view.ini"));
    for (const auto& [list, key] : {std::pair(form::controls::kDownloadList, "videoList"),
                                    std::pair(form::controls::kFeedList, "feedList")}) {
        // The cast is unchecked, so both names must be list views whose widget is a QTableView.
        columnSettings_->Follow(*static_cast<QTableView*>(controls_->At(list.Index()).widget), key);
    }

    for (const ControlWidget& control : controls_->All()) {
        if (control.spec->kind != form::ControlKind::kListView || control.spec->popupMenu.empty()) {
            continue;
        }
        const form::ControlName list = form::ControlName::AtIndex(control.index);
        // For a scroll area Qt gives this point in viewport coordinates, which is what indexAt
        // expects. The list is captured by value because the loop variable is gone by the time of
        // the click.
        connect(static_cast<QTableView*>(control.widget), &QWidget::customContextMenuRequested,
                this, [this, list](const QPoint& point) { OpenListMenu(list, point); });
    }
}

// The binding goes first: it stops observing the model before the widgets it writes to go.
// The column settings are written while the lists still show them.
MainWindow::~MainWindow() {
    binding_.reset();
    columnSettings_.reset();
}

void MainWindow::SetCloseHandler(std::function<void()> handler) {
    closeHandler_ = std::move(handler);
}

QWidget* MainWindow::Control(std::string_view name) const {
    return controls_->Widget(name);
}

BrowserFrame* MainWindow::BrowserView() const {
    return controls_->As<BrowserFrame>("外形框1");
}

void MainWindow::SyncFromModel() {
    for (const ControlWidget& control : controls_->All()) {
        if (control.listModel) {
            control.listModel->Flush();
        }
    }
    binding_->Flush();
}

void MainWindow::OpenListMenu(form::ControlName list, QPoint viewportPoint) {
    const ControlWidget* control = &controls_->At(list.Index());
    if (!control || !control->listModel || control->spec->popupMenu.empty()) {
        return;
    }
    auto* view = static_cast<QTableView*>(control->widget);
    // Pending changes are told before the hit test: a model reset after it would invalidate the
    // index found under the mouse.
    control->listModel->Flush();
    // The menu acts on the row under the mouse (none over the empty part of the list),
    // and the model must say so before any menu command reads it.
    const QModelIndex hit = view->indexAt(viewportPoint);
    if (hit.isValid()) {
        view->selectionModel()->setCurrentIndex(
            hit, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        view->selectionModel()->clear();
    }
    // Sorting and filtering make view and form rows differ: if form row 7 is sorted to the top, a
    // click on view row 0 stores 7. A click below the rows stores -1.
    context_.Form().SetSelection(list, hit.isValid() ? control->viewModel->FormRow(hit.row()) : -1);
    context_.Ui().ShowPopupMenu(control->spec->popupMenu);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    columnSettings_->Save();
    if (closeHandler_) {
        closeHandler_();
    }
    // The close goes ahead whatever the handler did; it has no way to refuse.
    event->accept();
}

}  // namespace corvane::app::qt
