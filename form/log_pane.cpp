/*
 * Appends text to the log box while its check box is ticked; `lock_` keeps concurrent appends from
 * overwriting each other between read and write.
 */
#include "form/log_pane.h"

#include <string>

#include "util/charset.h"

namespace corvane::form {

void LogPane::AppendLog(std::string_view text) {
    std::lock_guard lock(lock_);
    if (!form_.Checked("选择框_输出日志")) {
        return;
    }
    std::string pane = form_.Text("编辑框_日志");
    if (util::GbkByteLength(pane) > kMaxPaneBytes) {
        pane.clear();
    }
    pane.append(text);
    pane.append("\r\n");
    form_.SetText("编辑框_日志", std::move(pane));
}

}  // namespace corvane::form
