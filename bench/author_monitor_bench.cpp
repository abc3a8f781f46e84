// The author monitor's pass over 100 authors (30 videos each) with no pause between them
// (编辑框1账号间隔 = 0), against the same 100 pages merely opened, in one run against a real
// headless Chromium and the stand-in author pages on a local HTTPS site (127.0.0.1):
//   baseline    per author session.Navigate(its video page) + WaitLoaded("HorizontalFeedCard"),
//               what the monitor's visit does, with nothing intercepted
//   paused only the baseline's visits with the video-list answers paused as the watch
//               pauses them (pattern and page handler set) and let go unread at once
//   first pass  the monitor started with 按钮_开始 as a user starts it, over authors never
//               seen: from the click until 编辑框_监控位置 goes back to "1" after the last
//               author. Every answer is paused, read and admitted on the kit's handler
//               threads meanwhile (3000 admissions).
//   later pass  the same authors again, once the first pass's admissions are all in: every
//               video is skipped
// A round takes 100 new authors and runs baseline, paused only, first pass, later pass,
// baseline; the monitor is stopped (按钮_开始 again) after each pass.
//
// Printed per round and as medians, with the ratios monitor / baseline (target: at most
// 1.15), also per round against the mean of the round's two baselines, since other work on
// the machine drifts over minutes. Besides the wall time each pass shows the CPU seconds of
// this process (handlers, admissions, the kit) and of the browser's processes, the rows
// queued when the pass ended and how long until all were, and for the monitor's passes how
// long the kit held the page's answers.
//
// Run: build/bench/author_monitor_bench [--rounds 3] [--authors 100]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "browser/browser_kit.h"
#include "collect/author_list.h"
#include "collect/author_monitor.h"
#include "collect/site_watches.h"
#include "form/control_name.h"
#include "form/form_observer.h"
#include "tasks/task_files.h"
#include "tasks/task_store.h"
#include "tests/support/author_site.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/session_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr form::ControlName kStartButton = "按钮_开始";
constexpr form::ControlName kPositionBox = "编辑框_监控位置";
constexpr form::ControlName kDownloadList = "超级列表框1";
constexpr int kVideosPerAuthor = 30;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

bool WaitFor(const auto& condition, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// CPU seconds (user + system) of this process, and of the processes below it: the
// browser's. A browser process that ends within a pass takes its share with it.
struct CpuTimes {
    double own = 0;
    double browser = 0;
};

double ProcessCpuSeconds(const std::string& stat) {
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoull(field);
        } else if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int ParentOf(const std::string& stat) {
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    int parent = 0;
    fields >> state >> parent;
    return parent;
}

CpuTimes ReadCpuTimes() {
    CpuTimes times;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    times.own = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    struct Process {
        int id;
        int parent;
        double cpu;
    };
    std::vector<Process> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat) || stat.rfind(')') == std::string::npos) {
            continue;
        }
        processes.push_back({std::atoi(name.c_str()), ParentOf(stat), ProcessCpuSeconds(stat)});
    }
    std::vector<int> below = {::getpid()};
    for (std::size_t at = 0; at < below.size(); ++at) {
        for (const auto& process : processes) {
            if (process.parent == below[at]) {
                below.push_back(process.id);
                times.browser += process.cpu;
            }
        }
    }
    return times;
}

// The moment 编辑框_监控位置 goes from the last entry back to "1": the pass is over.
class PassEnd final : public form::FormObserver {
public:
    PassEnd(form::FormModel& form) : form_(form) { form_.AddObserver(this); }
    ~PassEnd() override { form_.RemoveObserver(this); }
    PassEnd(const PassEnd&) = delete;
    PassEnd& operator=(const PassEnd&) = delete;

    void Expect(int entries) {
        std::lock_guard lock(mutex_);
        lastEntry_ = std::to_string(entries);
        shown_.clear();
        end_.reset();
    }

    void ControlChanged(std::size_t control, form::ControlProperty property) override {
        if (control != kPositionBox.Index() || property != form::ControlProperty::kText) {
            return;
        }
        const auto now = Clock::now();
        const std::string text = form_.Text(kPositionBox);
        std::lock_guard lock(mutex_);
        if (text == "1" && shown_ == lastEntry_ && !end_) {
            end_ = now;
            changed_.notify_all();
        }
        shown_ = text;
    }

    std::optional<Clock::time_point> Wait(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [this] { return end_.has_value(); });
        return end_;
    }

private:
    form::FormModel& form_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string lastEntry_;
    std::string shown_;
    std::optional<Clock::time_point> end_;
};

// The kit's own calls for paused answers, timed and counted on their way: how long the
// page's answer is held (from asking for the body until the answer is sent), and the
// answers whose body could not be had (they reach the page unread, their videos are not
// queued) or whose answer the browser refused (the page had gone).
class CountedKitCalls {
public:
    collect::PausedResponseCalls Calls() {
        const auto kit = collect::PausedResponseCalls::Kit();
        collect::PausedResponseCalls calls;
        calls.getResponse = [this, kit](browser::SessionId session, const std::string& request) {
            const auto start = Clock::now();
            std::string body = kit.getResponse(session, request);
            std::lock_guard lock(mutex_);
            ++answers_;
            noBody_ += body.empty() ? 1 : 0;
            asked_[request] = start;
            return body;
        };
        calls.fulfill = [this, kit](browser::SessionId session, const std::string& request,
                                    int status, const browser::HeaderList& headers,
                                    std::string_view body, std::string_view statusText) {
            const bool sent = kit.fulfill(session, request, status, headers, body, statusText);
            const auto end = Clock::now();
            std::lock_guard lock(mutex_);
            refused_ += sent ? 0 : 1;
            if (auto found = asked_.find(request); found != asked_.end()) {
                heldMs_.push_back(
                    std::chrono::duration<double, std::milli>(end - found->second).count());
                asked_.erase(found);
            }
            return sent;
        };
        calls.continueRequest = kit.continueRequest;
        return calls;
    }

    int Answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

    void Reset() {
        std::lock_guard lock(mutex_);
        answers_ = noBody_ = refused_ = 0;
        asked_.clear();
        heldMs_.clear();
    }

    std::string Summary() {
        std::lock_guard lock(mutex_);
        std::vector<double> held = heldMs_;
        std::sort(held.begin(), held.end());
        const auto at = [&](double share) {
            return held.empty() ? 0.0 : held[static_cast<std::size_t>(share * (held.size() - 1))];
        };
        char text[200];
        std::snprintf(text, sizeof text,
                      "answers %d, without body %d, refused %d; held ms median %.1f, "
                      "p90 %.1f, max %.1f",
                      answers_, noBody_, refused_, at(0.5), at(0.9), at(1.0));
        return text;
    }

private:
    std::mutex mutex_;
    int answers_ = 0;
    int noBody_ = 0;
    int refused_ = 0;
    std::map<std::string, Clock::time_point> asked_;
    std::vector<double> heldMs_;
};

struct Measured {
    double seconds = 0;
    CpuTimes cpu;
    std::size_t rowsAtEnd = 0;   // rows of 超级列表框1 added when the pass ended
    std::size_t rowsQueued = 0;  // rows added in all, the monitor stopped
    std::string kitCalls;        // the paused answers of a monitor pass
    double allQueuedAfter = -1;  // seconds from the start until every video was queued
    bool ok = true;
};

struct Setup {
    test_support::AuthorSite authors;
    session::testing::SecureTestSite site;
    std::unique_ptr<test_support::TempDir> runFolder;
    form::RecordingUiServices ui;
    std::unique_ptr<form::AppContext> context;
    std::unique_ptr<session::BrowserSession> session;
    std::unique_ptr<tasks::TaskStore> store;
    CountedKitCalls kitCalls;
    // What collect::Collectors puts together for the monitor, with the kit's calls counted.
    std::unique_ptr<collect::SiteWatches> watches;
    std::unique_ptr<collect::AuthorMonitor> monitor;

    form::FormModel& Form() { return context->Form(); }
    std::size_t Rows() { return Form().RowCount(kDownloadList); }
};

std::vector<long long> AuthorIds(Setup& setup, long long first, int count) {
    std::vector<long long> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(first + i);
        setup.authors.SetAuthor(ids.back(),
                                {"作者" + std::to_string(ids.back()), kVideosPerAuthor});
    }
    return ids;
}

Measured Baseline(Setup& setup, const std::vector<long long>& ids) {
    Measured measured;
    const std::string host = setup.context->Config().hosts.siteHost;
    const CpuTimes before = ReadCpuTimes();
    const auto start = Clock::now();
    for (const long long id : ids) {
        setup.session->Navigate(collect::AuthorVideoPageAddress(host, std::to_string(id)));
        measured.ok = setup.session->WaitLoaded("HorizontalFeedCard") && measured.ok;
    }
    measured.seconds = Seconds(Clock::now() - start);
    const CpuTimes after = ReadCpuTimes();
    measured.cpu = {after.own - before.own, after.browser - before.browser};
    return measured;
}

// The places in `ids` (from 1) of authors with fewer author records than videos: answers
// that went by unread.
std::string AuthorsMissed(Setup& setup, const std::vector<long long>& ids) {
    std::string missed;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto folder =
            tasks::AuthorFolderPath(setup.runFolder->Path(), "作者" + std::to_string(ids[i]));
        std::error_code error;
        int records = 0;
        for (auto it = std::filesystem::directory_iterator(folder, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            ++records;
        }
        if (records < kVideosPerAuthor) {
            missed += " " + std::to_string(i + 1);
        }
    }
    return missed;
}

// The same visits as Baseline with the video-list answers paused as the watch pauses them,
// and let go unread at once: what pausing alone costs, without reading or admitting.
Measured PausedOnly(Setup& setup, const std::vector<long long>& ids) {
    const std::string pattern = setup.watches->AuthorListPattern();
    const browser::SessionId page = setup.session->CurrentSession();
    browser::form_add_intercept_resource(pattern, "Response");
    browser::form_reg_intercept_request(page, [](browser::SessionId, const std::string&) {});
    Measured measured = Baseline(setup, ids);
    browser::form_reg_intercept_request(page, {});
    browser::form_del_intercept_resource(pattern, "Response");
    return measured;
}

bool StopMonitor(Setup& setup) {
    if (setup.Form().Text(kStartButton) == "停止监控") {
        setup.Form().Click(kStartButton);
    }
    return WaitFor([&] { return !setup.monitor->Running(); }, 30s);
}

// One pass of the monitor over `ids`, started and stopped with 按钮_开始.
Measured MonitorPass(Setup& setup, PassEnd& passEnd, const std::vector<long long>& ids,
                     std::size_t newVideos) {
    Measured measured;
    std::string list;
    for (const long long id : ids) {
        list += std::to_string(id) + "\r\n";
    }
    setup.Form().SetText("编辑框_网址list", list);
    setup.Form().SetText(kPositionBox, "1");
    passEnd.Expect(static_cast<int>(ids.size()));
    setup.kitCalls.Reset();
    const std::size_t rowsBefore = setup.Rows();
    const CpuTimes before = ReadCpuTimes();
    const auto start = Clock::now();
    setup.Form().Click(kStartButton);
    const auto end = passEnd.Wait(600s);
    const CpuTimes after = ReadCpuTimes();
    measured.ok = end.has_value();
    measured.seconds = Seconds((end ? *end : Clock::now()) - start);
    measured.cpu = {after.own - before.own, after.browser - before.browser};
    measured.rowsAtEnd = setup.Rows() - rowsBefore;
    // A visit ends at the page's load event, its list answer maybe still on the way; a stop
    // takes the watch away, and an answer not yet paused would then reach the page unread.
    WaitFor([&] { return setup.kitCalls.Answers() >= static_cast<int>(ids.size()); }, 10s);
    measured.ok = StopMonitor(setup) && measured.ok;
    if (newVideos > 0 && WaitFor([&] { return setup.Rows() - rowsBefore >= newVideos; }, 20s)) {
        measured.allQueuedAfter = Seconds(Clock::now() - start);
    }
    measured.rowsQueued = setup.Rows() - rowsBefore;
    measured.ok = measured.ok && measured.rowsQueued == newVideos;
    measured.kitCalls = setup.kitCalls.Summary();
    return measured;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Print(const char* what, const Measured& measured) {
    std::printf("  %-11s %7.2f s  cpu own %5.2f s  browser %5.2f s", what, measured.seconds,
                measured.cpu.own, measured.cpu.browser);
    if (measured.rowsQueued > 0) {
        std::printf("  rows at end %4zu, in all %4zu", measured.rowsAtEnd, measured.rowsQueued);
    }
    if (measured.allQueuedAfter >= 0) {
        std::printf(", all after %.2f s", measured.allQueuedAfter);
    }
    std::printf("%s\n", measured.ok ? "" : "  (FAILED)");
    if (!measured.kitCalls.empty()) {
        std::printf("              %s\n", measured.kitCalls.c_str());
    }
    std::fflush(stdout);
}

int Run(int rounds, int authorCount) {
    Setup setup;
    setup.authors.AddRoutes(setup.site.Routes());
    if (!setup.site.Start()) {
        std::fprintf(stderr, "the local site did not start\n");
        return 1;
    }
    setup.runFolder = std::make_unique<test_support::TempDir>("corvane-monitor-bench");
    setup.context =
        std::make_unique<form::AppContext>(setup.runFolder->Path(), setup.site.Config(), setup.ui);
    setup.session = std::make_unique<session::BrowserSession>(*setup.context);
    setup.session->Initialise();
    setup.session->RegisterCommands();
    setup.store = std::make_unique<tasks::TaskStore>(*setup.context, tasks::AdmissionServices{});
    setup.watches = std::make_unique<collect::SiteWatches>(*setup.context, *setup.store,
                                                           setup.kitCalls.Calls());
    setup.monitor =
        std::make_unique<collect::AuthorMonitor>(*setup.context, *setup.session, *setup.watches);
    setup.watches->RegisterCommands();
    setup.monitor->RegisterCommands();

    form::FormModel& form = setup.Form();
    form.SetChecked("选择框_无界面", true);
    form.SetChecked("选择框_嵌入软件", false);
    form.SetText("编辑框1账号间隔", "0");
    form.SetChecked("单选框_监控30", true);
    form.SetChecked("单选框_监控所有", false);
    if (setup.session->StartBrowser() == 0 ||
        !WaitFor([&] { return setup.session->CurrentSession() != 0; }, 30s)) {
        std::fprintf(stderr, "browser start failed: %s\n", form.Text("标签_浏览器提示").c_str());
        return 1;
    }
    setup.session->StartSessionPoller();
    PassEnd passEnd(form);

    // The first pages and the first interception set-up cost more; they count nowhere.
    const auto warmUp = AuthorIds(setup, 1, 5);
    Baseline(setup, warmUp);
    MonitorPass(setup, passEnd, warmUp, warmUp.size() * kVideosPerAuthor);

    const std::size_t newVideos = static_cast<std::size_t>(authorCount) * kVideosPerAuthor;
    // Other work on the machine drifts over minutes: each pass is also set against the
    // mean of its own round's two baselines.
    std::vector<double> baselines, firsts, laters, firstRatios, laterRatios;
    std::vector<double> firstCpuRatios, laterCpuRatios, pausedRatios, pausedCpuRatios;
    bool ok = true;
    std::printf("%d authors of %d videos, pause 0, %d rounds\n", authorCount, kVideosPerAuthor,
                rounds);
    for (int round = 1; round <= rounds; ++round) {
        const auto ids = AuthorIds(setup, round * 1000LL, authorCount);
        std::printf("round %d\n", round);
        const Measured before = Baseline(setup, ids);
        Print("baseline", before);
        const Measured paused = PausedOnly(setup, ids);
        Print("paused only", paused);
        const Measured first = MonitorPass(setup, passEnd, ids, newVideos);
        Print("first pass", first);
        if (!first.ok) {
            std::printf("  authors left unqueued, at places:%s\n",
                        AuthorsMissed(setup, ids).c_str());
        }
        const Measured later = MonitorPass(setup, passEnd, ids, 0);
        Print("later pass", later);
        const Measured after = Baseline(setup, ids);
        Print("baseline", after);
        int answers = 0;
        for (const long long id : ids) {
            answers += setup.authors.ListAnswers(id);
        }
        const double roundBaseline = (before.seconds + after.seconds) / 2;
        const double roundCpu =
            (before.cpu.own + before.cpu.browser + after.cpu.own + after.cpu.browser) / 2;
        const auto cpuOf = [](const Measured& pass) { return pass.cpu.own + pass.cpu.browser; };
        std::printf(
            "  list answers served: %d (5 per author, and the first author once or twice "
            "more)\n  against this round's baseline: paused only %.3fx (cpu %.3fx), first pass "
            "%.3fx (cpu %.3fx), later pass %.3fx (cpu %.3fx)\n",
            answers, paused.seconds / roundBaseline, cpuOf(paused) / roundCpu,
            first.seconds / roundBaseline, cpuOf(first) / roundCpu, later.seconds / roundBaseline,
            cpuOf(later) / roundCpu);
        baselines.push_back(before.seconds);
        baselines.push_back(after.seconds);
        firsts.push_back(first.seconds);
        laters.push_back(later.seconds);
        pausedRatios.push_back(paused.seconds / roundBaseline);
        pausedCpuRatios.push_back(cpuOf(paused) / roundCpu);
        firstRatios.push_back(first.seconds / roundBaseline);
        laterRatios.push_back(later.seconds / roundBaseline);
        firstCpuRatios.push_back(cpuOf(first) / roundCpu);
        laterCpuRatios.push_back(cpuOf(later) / roundCpu);
        ok = ok && before.ok && paused.ok && first.ok && later.ok && after.ok;
    }
    const double baseline = Median(baselines);
    std::printf("medians: baseline %.2f s, first pass %.2f s (%.3fx), later pass %.2f s (%.3fx)\n",
                baseline, Median(firsts), Median(firsts) / baseline, Median(laters),
                Median(laters) / baseline);
    std::printf(
        "median of the rounds' ratios: paused only %.3fx (cpu %.3fx), first pass %.3fx (cpu "
        "%.3fx), later pass %.3fx (cpu %.3fx); target at most 1.15x\n",
        Median(pausedRatios), Median(pausedCpuRatios), Median(firstRatios), Median(firstCpuRatios),
        Median(laterRatios), Median(laterCpuRatios));

    setup.session->StopSessionPoller();
    browser::form_close_browsers();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int authors = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (option == "--authors" && i + 1 < argc) {
            authors = std::max(1, std::atoi(argv[++i]));
        }
    }
    return Run(rounds, authors);
}
