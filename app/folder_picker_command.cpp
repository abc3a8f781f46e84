/*
 * Passes the folder chosen in the UI's picker to the form's save folder box; the form is written
 * only at the end, once a usable choice is certain.
 */
#include "app/folder_picker_command.h"

#include <optional>
#include <string>
#include <string_view>

#include "util/text.h"

namespace corvane::app {

void PickSaveFolder(form::AppContext& context) {
    const std::optional<std::string> chosen =
        context.Ui().PickFolder("请选择一个文件夹", context.RunPath("down"));
    if (!chosen) {
        return;
    }
    const std::string_view folder = util::Trim(*chosen, " \t\r\n\f\v");
    if (folder.empty()) {
        return;
    }
    context.Form().SetText("编辑框_保存目录", std::string(folder));
}

}  // namespace corvane::app
