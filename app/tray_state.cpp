/*
 * Tells what the program is busy with from the captions of its start buttons, and starts or stops
 * jobs by clicking those same buttons. Runs compares a caption with the idle ones in
 * kStartButtons, and reading, starting and stopping all rely on it. ReadActivity adds the number
 * of downloading rows, and the tooltip and the closing question are then answered from that
 * Activity alone.
 */
#include "app/tray_state.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "app/status_snapshot.h"
#include "form/control_names.h"

namespace corvane::app {

namespace {

enum class JobKind { kMonitor, kDownload, kOther };

// A start button and the captions it shows while its job does not run (the search page's
// button starts with a longer caption than the one it returns to).
struct StartButton {
    form::ControlName button;
    JobKind kind;
    // A button with a single idle caption leaves the second entry empty, and Runs skips it.
    std::array<std::string_view, 2> idleCaptions;
};

// These captions must match the window's exactly. An idle button with a caption not listed here
// would read as running, and StopAllJobs would click it and so start its job.
constexpr StartButton kStartButtons[] = {
    {"按钮_开始", JobKind::kMonitor, {"开始监控"}},
    {"按钮_监控关键词", JobKind::kMonitor, {"开始监控关键词"}},
    {"按钮_监控类目", JobKind::kMonitor, {"开始监控类目"}},
    {"按钮_下载", JobKind::kDownload, {"开始下载"}},
    {"按钮_开始下载", JobKind::kDownload, {"开始下载"}},
    {"按钮_开始采集", JobKind::kOther, {"开始采集"}},
    {"按钮_下载搜索页", JobKind::kOther, {"下载此搜索页所有视频", "下载此搜索页"}},
    {"按钮10", JobKind::kOther, {"开始检测"}},
};

bool Runs(const form::FormModel& form, const StartButton& start) {
    const std::string caption = form.Text(start.button);
    return std::none_of(start.idleCaptions.begin(), start.idleCaptions.end(),
                        [&](std::string_view idle) { return !idle.empty() && caption == idle; });
}

}  // namespace

Activity ReadActivity(const form::FormModel& form) {
    Activity activity;
    for (const StartButton& start : kStartButtons) {
        if (!Runs(form, start)) {
            continue;
        }
        switch (start.kind) {
            case JobKind::kMonitor:
                activity.monitoring = true;
                break;
            case JobKind::kDownload:
                activity.downloadsStarted = true;
                break;
            case JobKind::kOther:
                activity.otherJob = true;
                break;
        }
    }
    // Counted from the rows, not the buttons, so a download still under way shows even when its
    // start button is back to idle.
    activity.downloading = CountDownloadRows(form).downloading;
    return activity;
}

// Monitoring hides the downloads. Downloads that are started with no row in progress give "下载中 0",
// and `otherJob` does not change the text.
std::string TrayStateText(const Activity& activity) {
    if (activity.monitoring) {
        return "监控中";
    }
    if (activity.downloading > 0 || activity.downloadsStarted) {
        return "下载中 " + std::to_string(activity.downloading);
    }
    return "空闲";
}

bool AnyJobRunning(const Activity& activity) {
    return activity.monitoring || activity.downloadsStarted || activity.otherJob ||
           activity.downloading > 0;
}

void StartDownloads(form::FormModel& form) {
    for (const StartButton& start : kStartButtons) {
        if (start.kind == JobKind::kDownload && !Runs(form, start)) {
            form.Click(start.button);
        }
    }
}

void StopAllJobs(form::FormModel& form) {
    for (const StartButton& start : kStartButtons) {
        // Each caption is read just before its own click, so a job that an earlier click has
        // already returned to idle is not started again.
        if (Runs(form, start)) {
            form.Click(start.button);
        }
    }
}

}  // namespace corvane::app
