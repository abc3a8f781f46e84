#include "tasks/download_list_commands.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "form/list_vocabulary.h"

namespace corvane::tasks {

namespace {
namespace columns = form::download_columns;
namespace status = form::download_status;
}  // namespace

std::size_t RetryFailedRows(form::AppContext& context, DownloadActivity& activity,
                            const WorkerSetup& setup) {
    form::FormModel& form = context.Form();
    std::size_t retried = 0;
    const std::size_t rows = form.RowCount(setup.list);
    for (std::size_t row = 0; row < rows; ++row) {
        // Row by row in one step each: a row a scheduler claims meanwhile is left alone.
        if (form.CompareAndSetCell(setup.list, row, columns::kStatus, status::kFailed, {})) {
            form.SetCell(setup.list, row, setup.progressColumn, {});
            activity.Retries().Forget(form.Cell(setup.list, row, columns::kArticleId));
            ++retried;
        }
    }
    if (retried > 0) {
        activity.WakeSchedulers();
    }
    context.AppendLog("重试失败任务：" + std::to_string(retried) + " 个");
    return retried;
}

void OpenSavedFolder(form::AppContext& context, const DownloadActivity& activity,
                     const WorkerSetup& setup) {
    form::FormModel& form = context.Form();
    const int selected = form.Selection(setup.list);
    // One read: the status and the id belong to the same video.
    const std::vector<std::string> row =
        selected < 0 ? std::vector<std::string>()
                     : form.Row(setup.list, static_cast<std::size_t>(selected));
    // With nothing selected the row is empty, so the size test catches that case too and keeps the
    // status from being read out of range.
    if (row.size() <= columns::kStatus || row[columns::kStatus] != status::kDone) {
        context.Ui().ShowMessage("请在一个已完成的任务上点右键");
        return;
    }
    const std::string& articleId = row[columns::kArticleId];
    const std::optional<std::filesystem::path> saved = activity.SavedFile(articleId);
    if (!saved) {
        context.Ui().ShowMessage("不知道这个视频保存在哪里");
        return;
    }
    const std::filesystem::path folder = saved->parent_path();
    std::error_code error;
    // A folder that cannot be examined also gives false here and is reported as gone.
    if (!std::filesystem::is_directory(folder, error)) {
        context.Ui().ShowMessage("文件夹已不存在：" + folder.string());
        return;
    }
    if (!context.Ui().OpenWithApplication(folder)) {
        context.Ui().ShowMessage("无法打开文件夹：" + folder.string());
    }
}

}  // namespace corvane::tasks
