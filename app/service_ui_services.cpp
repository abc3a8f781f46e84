#include "app/service_ui_services.h"

#include <cstdio>
#include <string>

#include "util/text.h"

namespace corvane::app {

std::string ServiceUiServices::MessageLine(std::string_view text) {
    return "提示：" + util::ReplaceAll(util::ReplaceAll(text, "\r\n", " "), "\n", " ");
}

void ServiceUiServices::ShowMessage(std::string_view text) {
    if (form::AppContext* context = context_.load()) {
        context->AppendLog(MessageLine(text));
        return;
    }
    const std::string line = util::ReplaceAll(text, "\r\n", "\n");
    std::fprintf(stderr, "corvane: %s\n", line.c_str());
}

void ServiceUiServices::SetClipboardText(std::string_view) {}

std::optional<std::string> ServiceUiServices::PickFolder(std::string_view,
                                                         const std::filesystem::path&) {
    return std::nullopt;
}

void ServiceUiServices::ShowPopupMenu(std::string_view) {}

bool ServiceUiServices::OpenWithApplication(const std::filesystem::path&) {
    return false;
}

}  // namespace corvane::app
