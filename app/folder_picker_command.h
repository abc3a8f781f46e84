#pragma once

#include "form/app_context.h"

namespace corvane::app {

// 按钮12 ("浏览"): asks for the save folder, starting at RunFolder/down, and writes the
// chosen folder, trimmed of blanks at both ends, into 编辑框_保存目录. Cancelling (or a
// choice of nothing but blanks) leaves the box as it was.
void PickSaveFolder(form::AppContext& context);

}  // namespace corvane::app
