#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "app/terminal_ui_services.h"
#include "form/app_context.h"

namespace corvane::app {

// The desktop's services for a run as a service: nobody is there to click, so a message
// box becomes a log line prefixed "提示：" (on standard error until the log exists), and
// whatever would ask the user is declined, as on a terminal.
class ServiceUiServices final : public TerminalUiServices {
public:
    // From now on messages go to `context`'s log. Called once, before any worker starts.
    void Attach(form::AppContext* context) { context_.store(context); }

    void ShowMessage(std::string_view text) override;

    // The log line a message box becomes: the prefix, and its lines joined by spaces.
    static std::string MessageLine(std::string_view text);

private:
    std::atomic<form::AppContext*> context_{nullptr};
};

}  // namespace corvane::app
