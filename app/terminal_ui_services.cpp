#include "app/terminal_ui_services.h"

#include <cstdio>
#include <string>

#include "util/text.h"

namespace corvane::app {

void TerminalUiServices::ShowMessage(std::string_view text) {
    // Messages break their lines the Windows way, for the message box; a terminal wants LF.
    const std::string line = util::ReplaceAll(text, "\r\n", "\n");
    std::fprintf(stderr, "corvane: %s\n", line.c_str());
}

void TerminalUiServices::SetClipboardText(std::string_view) {}

std::optional<std::string> TerminalUiServices::PickFolder(std::string_view,
                                                          const std::filesystem::path&) {
    return std::nullopt;
}

void TerminalUiServices::ShowPopupMenu(std::string_view) {}

bool TerminalUiServices::OpenWithApplication(const std::filesystem::path&) {
    return false;
}

}  // namespace corvane::app
