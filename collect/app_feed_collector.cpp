#include "collect/app_feed_collector.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "collect/category_table.h"
#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "form/pumped_delay.h"
#include "form/start_stop_button.h"
#include "tasks/task_files.h"

namespace corvane::collect {

namespace {

constexpr form::ControlName kStartButton = "按钮_开始采集";
constexpr std::string_view kStartText = "开始采集";
constexpr std::string_view kStopText = "停止采集";

// The text of the selected item of 组合框1; empty when none is selected.
std::string SelectedCategoryName(const form::FormModel& form) {
    const auto& items = form::controls::kFeedCategoryBox.Spec().items;
    const int selection = form.Selection(form::controls::kFeedCategoryBox);
    if (selection < 0 || static_cast<std::size_t>(selection) >= items.size()) {
        return {};
    }
    return std::string(items[static_cast<std::size_t>(selection)]);
}

}  // namespace

AppFeedCollector::AppFeedCollector(form::AppContext& context, dedup::DedupReporter& reporter,
                                   AppFeedTimings timings)
    : context_(context), reporter_(reporter), timings_(timings), notice_(context) {}

AppFeedCollector::~AppFeedCollector() {
    const std::size_t left =
        workers_.StopAndWait(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (left > 0) {
        std::fprintf(stderr, "corvane: the feed collector went with %zu workers still running\n",
                     left);
    }
}

void AppFeedCollector::RegisterCommands() {
    context_.Form().SetCommand(kStartButton, [this] { OnButton(); });
}

void AppFeedCollector::OnButton() {
    form::FormModel& form = context_.Form();
    std::string categoryCode;
    if (form.Text(kStartButton) == kStartText) {
        // The button stays as it was: there is nothing to ask, or nobody to ask.
        if (const std::string problem = StartProblem(); !problem.empty()) {
            context_.AppendLog(problem);
            return;
        }
        categoryCode = CategoryCode(SelectedCategoryName(form));
    }
    form::ClickStartStopButton(context_, kStartButton, kStartText, kStopText, workers_,
                               [this, categoryCode](std::uint32_t) { Run(categoryCode); });
}

std::string AppFeedCollector::StartProblem() const {
    if (context_.Config().hosts.feedApiHost.empty()) {
        return "未配置类目接口地址（data/config.ini 的 FeedApiHost），不采集类目";
    }
    if (CategoryCode(SelectedCategoryName(context_.Form())).empty()) {
        return "请选择需要采集的类目";
    }
    return {};
}

void AppFeedCollector::Run(const std::string& categoryCode) {
    notice_.NewRun();
    for (;;) {
        RunPass(categoryCode);
        form::PumpedDelay(timings_.betweenPasses);
    }
}

FeedPassResult AppFeedCollector::RunPass(std::string_view categoryCode) {
    const form::AppConfig& config = context_.Config();
    const FeedRead answer =
        FetchFeedAnswer(AppFeedUrl(config.hosts.feedApiHost, categoryCode, config.device));
    // A host out of reach or an error status is no change of the site; an answer that is
    // JSON and has no list where the items were is.
    if (answer.kind == FeedAnswerKind::kWithoutDataArray) {
        notice_.Say(kFeedWithoutDataNotice);
    }
    const std::vector<std::string>& contents = answer.contents;
    FeedPassResult result;
    result.items = static_cast<int>(contents.size());
    for (const std::string& content : contents) {
        reporter_.Report(dedup::kFeedReportPort, content);
        if (AddRow(ReadFeedItem(content), result)) {
            form::PumpedDelay(timings_.afterRow);
        }
    }
    return result;
}

bool AppFeedCollector::AddRow(const FeedItem& item, FeedPassResult& result) {
    if (item.title.empty() || item.mediaId.empty() || item.cover.empty()) {
        return false;
    }
    // The id keys the done marker and names the download: one that is not a plain number
    // names no video, and there would be nothing to download.
    if (!tasks::IsArticleId(item.articleId)) {
        return false;
    }
    form::FormModel& form = context_.Form();
    std::lock_guard lock(appendMutex_);
    std::error_code error;
    if (form.FindRow(form::controls::kFeedList, form::download_columns::kArticleId,
                     item.articleId) ||
        std::filesystem::exists(tasks::DoneMarkerPath(context_.RunFolder(), item.articleId),
                                error)) {
        ++result.repeats;
        return false;
    }
    form.AppendNumberedRow(form::controls::kFeedList,
                           {"", item.title, item.mediaId, item.cover, item.articleId});
    ++result.added;
    return true;
}

}  // namespace corvane::collect
