#pragma once

#include <cstddef>

#include "form/app_context.h"
#include "tasks/download_activity.h"
#include "tasks/download_worker.h"

namespace corvane::tasks {

// 重试失败任务: every "失败" row of the worker's list becomes waiting again (status and
// "进度" emptied) and the schedulers are woken, so a running one takes the rows at once and
// the next 开始下载 otherwise. Returns how many rows were put back.
std::size_t RetryFailedRows(form::AppContext& context, DownloadActivity& activity,
                            const WorkerSetup& setup);

// 打开所在文件夹: opens the folder that holds the saved file of the selected "完成" row in
// the desktop's file manager. Anything else (no row, a row not done, a file saved by an
// earlier run, a folder gone since) says why in a message instead.
void OpenSavedFolder(form::AppContext& context, const DownloadActivity& activity,
                     const WorkerSetup& setup);

}  // namespace corvane::tasks
