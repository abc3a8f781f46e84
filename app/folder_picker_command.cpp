#include "app/folder_picker_command.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane::app {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

void PickSaveFolder(form::AppContext& context) {
    const std::optional<std::string> chosen =
        context.Ui().PickFolder("请选择一个文件夹", context.RunPath("down"));
    if (!chosen) {
        return;
    }
    const std::string_view folder = TrimBlanks(*chosen);
    if (folder.empty()) {
        return;
    }
    context.Form().SetText("编辑框_保存目录", std::string(folder));
}

}  // namespace corvane::app
