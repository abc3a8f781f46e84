/*
 * Routes each message by one atomic pointer: the log once set, the terminal before.
 */
#include "app/service_ui_services.h"

#include "util/text.h"

namespace corvane::app {

std::string ServiceUiServices::MessageLine(std::string_view text) {
    // Pairs go first; otherwise each would leave its CR behind.
    return "提示：" + util::ReplaceAll(util::ReplaceAll(text, "\r\n", " "), "\n", " ");
}

void ServiceUiServices::ShowMessage(std::string_view text) {
    if (form::AppContext* context = context_.load()) {
        context->AppendLog(MessageLine(text));
        return;
    }
    TerminalUiServices::ShowMessage(text);
}

}  // namespace corvane::app
