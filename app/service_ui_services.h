#pragma once

#include <atomic>

#include "form/app_context.h"
#include "form/ui_services.h"

namespace corvane::app {

// The desktop's services for a run as a service: nobody is there to click, so a message
// box becomes a log line prefixed "提示：" (on standard error until the log exists), and
// whatever would ask the user is declined.
class ServiceUiServices final : public form::UiServices {
public:
    // From now on messages go to `context`'s log. Called once, before any worker starts.
    void Attach(form::AppContext* context) { context_.store(context); }

    void ShowMessage(std::string_view text) override;
    void SetClipboardText(std::string_view text) override;
    std::optional<std::string> PickFolder(std::string_view title,
                                          const std::filesystem::path& preselected) override;
    void ShowPopupMenu(std::string_view menu) override;
    bool OpenWithApplication(const std::filesystem::path& file) override;

    // The log line a message box becomes: the prefix, and its lines joined by spaces.
    static std::string MessageLine(std::string_view text);

private:
    std::atomic<form::AppContext*> context_{nullptr};
};

}  // namespace corvane::app
