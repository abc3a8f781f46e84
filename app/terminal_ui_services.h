#pragma once

#include "form/ui_services.h"

namespace corvane::app {

// The desktop's services for a run without a window: a message is a line on standard
// error, and whatever would ask the user is declined.
class TerminalUiServices : public form::UiServices {
public:
    void ShowMessage(std::string_view text) override;
    void SetClipboardText(std::string_view text) override;
    std::optional<std::string> PickFolder(std::string_view title,
                                          const std::filesystem::path& preselected) override;
    void ShowPopupMenu(std::string_view menu) override;
    bool OpenWithApplication(const std::filesystem::path& file) override;
};

}  // namespace corvane::app
