#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <QMainWindow>

#include "form/app_context.h"

namespace corvane::app::qt {

class BrowserFrame;
class ControlWidgets;
class DownloadListTools;
class FormBinding;
class ListColumnSettings;
struct ControlWidget;

// The main window: every control of the inventory as a widget, bound both ways to the
// context's form model. It adds no behaviour of its own: a button click runs the control's
// command, a right click on a list with a pop-up menu selects the row under the mouse and
// asks the desktop services for the menu. The download lists sort, filter and take keys
// (DownloadListTools) in the view alone, and keep their columns in data/view.ini.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(form::AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Runs when the window is being closed by a route other than 按钮2 (title bar, window
    // menu, the window manager), before it goes away. 按钮2 is a command like any button:
    // its handler must end the program itself, not close the window, or this runs too.
    void SetCloseHandler(std::function<void()> handler);

    // The widget showing a control, by its inventory name (also its objectName).
    QWidget* Control(std::string_view name) const;
    BrowserFrame* BrowserView() const;

    // Shows every model change noted so far now; the window does so by itself a moment
    // after each change.
    void SyncFromModel();

    // What a right click at `viewportPoint` of a list view's viewport does.
    void OpenListMenu(form::ControlName list, QPoint viewportPoint);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    form::AppContext& context_;
    std::unique_ptr<ControlWidgets> controls_;
    std::unique_ptr<FormBinding> binding_;
    std::unique_ptr<ListColumnSettings> columnSettings_;
    std::unique_ptr<DownloadListTools> listTools_;
    std::function<void()> closeHandler_;
};

}  // namespace corvane::app::qt
