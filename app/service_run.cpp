#include "app/service_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/program_start.h"
#include "app/service_ui_services.h"
#include "browser/browser_kit.h"
#include "form/app_context.h"
#include "form/control_names.h"
#include "net/tls_trust.h"
#include "platform/service_signals.h"

namespace corvane::app {

namespace {

using Clock = std::chrono::steady_clock;
using Signals = platform::ServiceSignals;

// How long the first start of the browser may take before the jobs start without it.
constexpr std::chrono::seconds kBrowserReadyBound{60};
// A lost browser is started again after this, then after twice as long each time it is
// lost again without having come up, up to the longest pause.
constexpr std::chrono::seconds kFirstRestartPause{10};
constexpr std::chrono::seconds kLongestRestartPause{300};
constexpr std::chrono::milliseconds kLookInterval{1000};
// A stop ends the process within this, whatever is still running then.
constexpr std::chrono::milliseconds kStopBound{9500};
constexpr std::chrono::seconds kDownloadsEndBound{6};
constexpr std::chrono::milliseconds kLogFlushBound{1500};

constexpr form::ControlName kHeadlessChoice = "选择框_无界面";
constexpr form::ControlName kEmbedChoice = "选择框_嵌入软件";
constexpr form::ControlName kSaveFolderBox = "编辑框_保存目录";

// The jobs whose start buttons refuse while no browser runs.
bool ReadsPagesOnly(ServiceJob job) {
    return job == ServiceJob::kMonitor || job == ServiceJob::kKeywords ||
           job == ServiceJob::kChannel;
}

std::string JobList(const std::vector<ServiceJob>& jobs) {
    std::string list;
    for (const ServiceJob job : jobs) {
        list += (list.empty() ? "" : ",") + std::string(JobName(job));
    }
    return list;
}

// Ends the process once the stop has taken its bound, in case something it waits for does
// not answer: a stop must never hang a service manager.
void EndProcessAfterStopBound(form::AppContext& context) {
    std::thread([&context] {
        std::this_thread::sleep_for(kStopBound);
        context.AppendLog("停止超时，立即退出");
        context.FlushLogFile(std::chrono::milliseconds(300));
        std::fflush(stdout);
        std::_Exit(EXIT_SUCCESS);
    }).detach();
}

class Service {
public:
    Service(form::AppContext& context, Application& application, std::vector<ServiceJob> jobs)
        : context_(context),
          form_(context.Form()),
          application_(application),
          jobs_(std::move(jobs)),
          needsBrowser_(std::any_of(jobs_.begin(), jobs_.end(), NeedsBrowser)) {}

    // Why `job` would start nothing with the settings as they are; empty when it would start.
    std::string StartProblem(ServiceJob job) {
        collect::Collectors& collectors = application_.Collectors();
        switch (job) {
            case ServiceJob::kMonitor:
                return collectors.Monitor().StartProblem();
            case ServiceJob::kKeywords:
                return collectors.KeywordMonitor().StartProblem();
            case ServiceJob::kChannel:
                return collectors.CategoryMonitor().StartProblem();
            case ServiceJob::kFeed:
                return collectors.AppFeed().StartProblem();
            case ServiceJob::kDownload:
                return application_.Engine().StartProblem();
        }
        return {};
    }

    // Runs until a stop signal; never returns.
    [[noreturn]] void Run(Signals& signals) {
        application_.RunCreationSteps();
        SetUpWithoutWindow();
        if (needsBrowser_ && !StartFirstBrowser(signals)) {
            Stop();
        }
        if (std::find(jobs_.begin(), jobs_.end(), ServiceJob::kDownload) != jobs_.end() &&
            !LoadLocalTasks(signals)) {
            Stop();
        }
        StartJobs(false);
        for (;;) {
            switch (signals.Wait(kLookInterval)) {
                case Signals::Event::kStop:
                    Stop();
                case Signals::Event::kReload:
                    Reload();
                    break;
                case Signals::Event::kNone:
                    break;
            }
            KeepBrowser();
        }
    }

private:
    // What the window's creation leaves as a person sees it, set for nobody looking: the
    // browser without a window and without a picture in the program.
    void SetUpWithoutWindow() {
        form_.SetChecked(kHeadlessChoice, true);
        form_.SetChecked(kEmbedChoice, false);
    }

    // Starts the browser and waits until it shows a page. False when a stop came meanwhile;
    // a browser that does not come up in time is said, and tried again later.
    bool StartFirstBrowser(Signals& signals) {
        StartBrowser();
        const Clock::time_point deadline = Clock::now() + kBrowserReadyBound;
        while (Clock::now() < deadline) {
            const Signals::Event event = signals.Wait(std::chrono::milliseconds(200));
            if (event == Signals::Event::kStop) {
                return false;
            }
            if (event == Signals::Event::kReload) {
                Reload();
            }
            if (Session().HasLiveBrowser() && Session().CurrentSession() != 0) {
                return true;
            }
            if (!Session().Starting() && !Session().HasLiveBrowser()) {
                break;  // the start failed; the label says why
            }
        }
        context_.AppendLog("浏览器未能启动：" + form_.Text("标签_浏览器提示") + "，稍后重试");
        return true;
    }

    void StartBrowser() {
        nextBrowserStart_ = Clock::now() + restartPause_;
        restartPause_ = std::min<std::chrono::seconds>(restartPause_ * 2, kLongestRestartPause);
        form_.Click(form::controls::kStartBrowserButton);
    }

    // A lost browser (closed, crashed) is started again, with growing pauses while it does
    // not come up.
    void KeepBrowser() {
        if (!needsBrowser_) {
            return;
        }
        session::BrowserSession& session = Session();
        if (session.HasLiveBrowser()) {
            restartPause_ = kFirstRestartPause;
            if (waitingForBrowser_) {
                waitingForBrowser_ = false;
                StartJobs(true);
            }
            return;
        }
        if (session.Starting() || Clock::now() < nextBrowserStart_) {
            return;
        }
        context_.AppendLog("浏览器已断开，重新启动");
        StartBrowser();
    }

    // The tasks an earlier run left (加载本地任务), read before any job starts: downloads
    // go on where they stopped, and a collector's new rows are not cleared away by the load.
    // False when a stop came meanwhile.
    bool LoadLocalTasks(Signals& signals) {
        tasks::TaskStore& store = application_.Tasks();
        store.LoadLocalTasks();
        while (store.Loading()) {
            const Signals::Event event = signals.Wait(std::chrono::milliseconds(100));
            if (event == Signals::Event::kStop) {
                return false;
            }
            if (event == Signals::Event::kReload) {
                Reload();
            }
        }
        context_.AppendLog("已加载本地任务：" +
                           std::to_string(form_.RowCount(form::controls::kDownloadList)) + " 个");
        return true;
    }

    // Clicks the start buttons of the jobs that are not running. `onlyIfReady`: a job whose
    // start would fail is left alone without a word (a reload restarts what has ended).
    void StartJobs(bool onlyIfReady) {
        for (const ServiceJob job : jobs_) {
            if (onlyIfReady && !StartProblem(job).empty()) {
                continue;
            }
            // A monitor refuses to start without a browser: it starts once one is up.
            if (ReadsPagesOnly(job) && !Session().HasLiveBrowser() && !Session().Starting()) {
                waitingForBrowser_ = true;
                continue;
            }
            for (const JobButton& button : ButtonsOf(job)) {
                if (form_.Text(button.button) != button.startCaption) {
                    continue;
                }
                form_.Click(button.button);
                if (form_.Text(button.button) == button.startCaption) {
                    context_.AppendLog("未能启动：" + std::string(JobName(job)));
                }
            }
        }
    }

    // SIGHUP: both settings files read again. The jobs read their settings at their next
    // pass; a job that has ended by itself meanwhile is started again.
    void Reload() {
        SettingsStore& settings = application_.Settings();
        settings.LoadEditBoxes();
        settings.LoadRadioButtons();
        settings.LoadCheckBoxes();
        form_.SetText(kSaveFolderBox, context_.RunPath("down").string());
        SetUpWithoutWindow();
        form::ConfigLoadResult loaded =
            form::LoadOrCreateConfig(context_.RunPath("data/config.ini"));
        if (!loaded.problem.empty()) {
            context_.AppendLog("配置文件问题：" + loaded.problem);
        }
        if (!loaded.config.caBundle.empty() && !net::SetTrustedCaBundle(loaded.config.caBundle)) {
            context_.AppendLog("无法读取证书文件：" + loaded.config.caBundle.string());
        }
        context_.ReplaceConfig(std::move(loaded.config));
        context_.AppendLog("已重新读取设置：data/setsoft.ini、data/config.ini");
        StartJobs(true);
    }

    // SIGTERM or SIGINT: every job stops at its next wait point, downloads end keeping their
    // part files, the browser closes, the log reaches the disk.
    [[noreturn]] void Stop() {
        context_.AppendLog("收到停止信号，正在停止");
        EndProcessAfterStopBound(context_);
        for (auto job = jobs_.rbegin(); job != jobs_.rend(); ++job) {
            if (*job == ServiceJob::kDownload) {
                continue;
            }
            for (const JobButton& button : ButtonsOf(*job)) {
                if (form_.Text(button.button) != button.startCaption) {
                    form_.Click(button.button);
                }
            }
        }
        const bool downloadsEnded =
            application_.Engine().EndDownloads(Clock::now() + kDownloadsEndBound);
        Session().StopSessionPoller();
        browser::form_close_browsers();
        context_.AppendLog(downloadsEnded ? "已停止" : "已停止，仍有下载未结束");
        context_.FlushLogFile(kLogFlushBound);
        std::fflush(stdout);
        std::_Exit(EXIT_SUCCESS);
    }

    session::BrowserSession& Session() { return application_.Browser(); }

    form::AppContext& context_;
    form::FormModel& form_;
    Application& application_;
    const std::vector<ServiceJob> jobs_;
    const bool needsBrowser_;
    std::chrono::seconds restartPause_ = kFirstRestartPause;
    bool waitingForBrowser_ = false;  // jobs left until the browser is up
    Clock::time_point nextBrowserStart_{};
};

}  // namespace

int RunService(const std::filesystem::path& executableFolder, const std::vector<ServiceJob>& jobs) {
    // First of all, so that a stop sent while the program starts is not lost.
    Signals signals;
    ServiceUiServices ui;
    ProgramStart start = PrepareProgramStart(executableFolder);
    if (RefuseToStartWithoutWindow(start, ui)) {
        return EXIT_FAILURE;
    }
    form::AppContext context(start.runFolder, start.config, ui);
    // Closing is the stop signal's: nothing here ends the process but Service::Stop.
    Application application(context, [] {});
    Service service(context, application, jobs);

    // The settings as the window saved them decide whether each job can start at all.
    application.Settings().LoadEditBoxes();
    application.Settings().LoadRadioButtons();
    application.Settings().LoadCheckBoxes();
    bool startable = true;
    for (const ServiceJob job : jobs) {
        if (const std::string problem = service.StartProblem(job); !problem.empty()) {
            std::fprintf(stderr, "corvane: the job '%s' cannot start: %s\n",
                         std::string(JobName(job)).c_str(), problem.c_str());
            startable = false;
        }
    }
    if (!startable) {
        std::fprintf(stderr,
                     "corvane: set it up in the window (its settings are saved in %s) and start "
                     "again\n",
                     context.RunPath("data/setsoft.ini").c_str());
        return 2;
    }

    context.EchoLogTo(stdout);
    ui.Attach(&context);
    for (const std::string& line : start.logLines) {
        context.AppendLog(line);
    }
    context.AppendLog("无窗口运行：" + JobList(jobs) + "，程序文件夹：" + start.runFolder.string());
    service.Run(signals);
}

}  // namespace corvane::app
