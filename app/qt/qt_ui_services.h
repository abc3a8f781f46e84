#pragma once

#include <QPointer>
#include <QWidget>

#include "form/form_model.h"
#include "form/ui_services.h"

namespace corvane::app::qt {

// The desktop services on Qt. Create it on the GUI thread once QApplication exists, hand
// it to the AppContext, then Attach the main window. Callable from any thread: a call from
// a worker runs on the GUI thread and returns when it is done there.
class QtUiServices final : public form::UiServices {
public:
    QtUiServices() = default;
    QtUiServices(const QtUiServices&) = delete;
    QtUiServices& operator=(const QtUiServices&) = delete;

    // The window that owns message boxes and pop-up menus, and the form whose commands
    // the menu items run. Before this, message boxes have no owner and menus do nothing.
    void Attach(QWidget* window, form::FormModel* form);

    void ShowMessage(std::string_view text) override;
    void SetClipboardText(std::string_view text) override;
    std::optional<std::string> PickFolder(std::string_view title,
                                          const std::filesystem::path& preselected) override;
    void ShowPopupMenu(std::string_view menu) override;
    bool OpenWithApplication(const std::filesystem::path& file) override;

private:
    QPointer<QWidget> window_;
    form::FormModel* form_ = nullptr;
};

}  // namespace corvane::app::qt
