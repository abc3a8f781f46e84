#include "app/notification_watch.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form/control_names.h"
#include "form/list_vocabulary.h"

namespace corvane::app {
namespace {

using form::controls::kDownloadList;
using form::controls::kFeedList;
using form::controls::kStatusBar;
constexpr std::size_t kStatus = form::download_columns::kStatus;

struct LastSummary final : DesktopNotifier {
    void Notify(std::string_view, std::string_view body) override { text = body; }
    std::string text;
};

// What the jobs write into the form, and what the summary makes of it.
TEST(NotificationWatch, TurnsWhatTheJobsWriteIntoTheSummary) {
    form::FormModel form;
    LastSummary summary;
    NotificationDigest digest(summary, [] { return std::chrono::steady_clock::time_point{}; });
    std::atomic<bool> loading = false;
    NotificationWatch watch(form, digest, [&loading] { return loading.load(); });

    // Rows read back from the task files are not new.
    loading = true;
    const std::uint64_t generation = form.ClearRows(kDownloadList);
    form.AppendRowsTo(kDownloadList, generation, {{"1"}, {"2"}});
    loading = false;
    EXPECT_FALSE(digest.Deliver());

    const std::size_t first = form.AppendNumberedRow(kDownloadList, {});
    const std::size_t second = form.AppendNumberedRow(kDownloadList, {});
    form.AppendNumberedRow(kFeedList, {});  // the feed collector's, not queued by admission
    form.SetCell(kDownloadList, first, kStatus, "下载中");
    form.SetCell(kDownloadList, first, kStatus, "完成");
    form.SetCell(kDownloadList, second, kStatus, "失败");
    form.SetCell(kFeedList, 0, kStatus, "完成");
    form.SetCell(kFeedList, 0, form::download_columns::kTitle, "完成");  // not a status cell
    form.SetText(kStatusBar, "共 3 个任务");
    form.SetText(kStatusBar, "网站可能已改版：分类页面没有视频卡片");

    ASSERT_TRUE(digest.Deliver());
    EXPECT_EQ(summary.text,
              "新加入下载队列 2 个视频\n下载完成 2 个\n下载失败 1 个\n"
              "网站可能已改版：分类页面没有视频卡片");
}

}  // namespace
}  // namespace corvane::app
