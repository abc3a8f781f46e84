#pragma once

#include <functional>

#include "app/quote_label.h"
#include "app/settings_store.h"
#include "app/status_snapshot_writer.h"
#include "authorfilter/author_filter.h"
#include "collect/collectors.h"
#include "collect/link_adder.h"
#include "dedup/haokan_checks.h"
#include "form/app_context.h"
#include "session/browser_session.h"
#include "tasks/download_engine.h"
#include "tasks/task_store.h"
#include "tasks/video_page_media.h"

namespace corvane::app {

// Start-up and closing of the main window, independent of the widgets that show it.
class Application {
public:
    // `endProcess` ends the process at once (workers are never joined); tests pass a
    // recorder instead.
    Application(form::AppContext& context, std::function<void()> endProcess,
                tasks::DownloadEngine::Seams engineSeams = {});

    // The creation steps of the main window, in their order; registers the shell's commands.
    void RunCreationSteps();

    // 按钮2 ("关闭软件"): saves the edit boxes only, then ends the process.
    void CloseByButton();
    // Any other way of closing: radio buttons, check boxes, edit boxes, then the end.
    void CloseByWindow();

    SettingsStore& Settings() { return settings_; }
    session::BrowserSession& Browser() { return session_; }
    tasks::TaskStore& Tasks() { return taskStore_; }
    tasks::DownloadEngine& Engine() { return engine_; }
    collect::Collectors& Collectors() { return collectors_; }
    collect::LinkAdder& Links() { return links_; }
    authorfilter::AuthorFilter& AuthorFilter() { return authorFilter_; }

private:
    void SaveAllSettings();

    form::AppContext& context_;
    std::function<void()> endProcess_;
    SettingsStore settings_;
    QuoteLabel quoteLabel_;
    session::BrowserSession session_;
    dedup::HaokanChecks haokan_;
    tasks::VideoPageMediaReader videoPageMedia_;
    tasks::DownloadEngine engine_;
    tasks::TaskStore taskStore_;
    collect::Collectors collectors_;
    collect::LinkAdder links_;
    authorfilter::AuthorFilter authorFilter_;
    StatusSnapshotWriter statusSnapshots_;
};

}  // namespace corvane::app
