// `corvane --no-window --run JOBS`: the program run as a service on a machine without a
// display, against the stand-in site run as its own process, as a user would try it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include <gtest/gtest.h>

#include "app/settings_store.h"
#include "form/form_model.h"
#include "tests/app/program_runs.h"
#include "tests/support/temp_dir.h"

namespace corvane::app {
namespace {

using namespace std::chrono_literals;
using testing::Finished;
using testing::ProgramFolder;
using testing::RunningProgram;
using testing::RunProgram;

constexpr std::uintmax_t kVideoBytes = 256 * 1024;  // what the stand-in serves for a video

// The stand-in site of the hand trials, one author (101) with three videos whose media
// come slowly enough to stop a download halfway.
class StandInSite {
public:
    explicit StandInSite(const std::filesystem::path& outputFolder)
        : process_(std::filesystem::path(CORVANE_BINARY_DIR) / "tests" / "stand_in_site",
                   {"1", "3", "24"}, outputFolder, "stand-in", true) {}

    // The data/config.ini lines it prints before the author list; empty when it did not
    // come up.
    std::string ConfigLines() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string out = process_.OutputSoFar();
            const std::size_t end = out.find("\nAuthor list");
            if (end != std::string::npos) {
                return out.substr(0, end + 1);
            }
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

private:
    RunningProgram process_;
};

void SaveAuthorList(const ProgramFolder& folder, const std::string& list) {
    form::FormModel form;
    form.SetText("编辑框_网址list", list);
    SettingsStore(form, folder.Path() / "data" / "setsoft.ini").SaveEditBoxes();
}

std::vector<std::filesystem::path> FilesEndingIn(const std::filesystem::path& folder,
                                                 std::string_view ending) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().string().ends_with(ending)) {
            found.push_back(it->path());
        }
    }
    return found;
}

std::uintmax_t TotalSize(const std::vector<std::filesystem::path>& files) {
    std::uintmax_t total = 0;
    for (const auto& file : files) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        total += error ? 0 : size;
    }
    return total;
}

// The browsers started on `folder`'s profile: their command lines name it.
std::vector<pid_t> BrowsersOf(const std::filesystem::path& folder) {
    std::vector<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string commandLine = test_support::ReadFile(it->path() / "cmdline");
        if (commandLine.find("--user-data-dir=" + folder.string()) != std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

template <typename Condition>
bool WaitFor(std::chrono::seconds bound, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

TEST(ServiceProgramTest, AnUnknownJobIsAUsageError) {
    ProgramFolder folder;
    const Finished run = RunProgram(folder, {"--no-window", "--run", "monitor,fetch"}, 30s);
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(*run.status, 2);
    EXPECT_TRUE(run.err.starts_with("corvane: unknown job 'fetch'")) << run.err;
    EXPECT_NE(run.err.find("Usage: corvane"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data" / "config.ini"));
}

TEST(ServiceProgramTest, AJobThatCannotStartIsSaidBeforeAnythingRuns) {
    ProgramFolder folder;
    SaveAuthorList(folder, "\r\n");
    const Finished run = RunProgram(folder, {"--no-window", "--run", "monitor,feed"}, 60s);
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(*run.status, 2);
    EXPECT_NE(run.err.find("the job 'monitor' cannot start: 作者列表为空"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the job 'feed' cannot start: 未配置类目接口地址"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    // Nothing ran: no log, no browser profile, no download folder.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "logs" / "corvane.log"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "down"));
}

// A browser that does not come up at first: the monitor, which refuses to start without
// one, waits for it instead of failing, and starts once the browser is started again.
TEST(ServiceProgramTest, AMonitorWaitsForABrowserThatComesUpLate) {
    ProgramFolder folder;
    StandInSite site(folder.Path());
    std::string config = site.ConfigLines();
    ASSERT_FALSE(config.empty()) << "the stand-in site did not come up";
    // Fails its first start, then is Chromium.
    const std::filesystem::path browser = folder.Path() / "late-browser.sh";
    std::ofstream(browser) << "#!/bin/sh\n"
                              "if [ ! -e \"$0.tried\" ]; then : > \"$0.tried\"; exit 1; fi\n"
                              "exec /usr/bin/chromium \"$@\"\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    const std::size_t section = config.find("[browser]\n");
    ASSERT_NE(section, std::string::npos) << config;
    config.insert(section + 10, "Executable=" + browser.string() + "\n");
    std::ofstream(folder.Path() / "data" / "config.ini") << config;
    SaveAuthorList(folder, "101\r\n");

    RunningProgram service(folder, {"--no-window", "--run", "monitor"});
    ASSERT_TRUE(service.Started());
    EXPECT_TRUE(WaitFor(90s, [&] {
        return service.OutputSoFar().find("开始监控：101") != std::string::npos;
    })) << service.OutputSoFar();
    const std::string out = service.OutputSoFar();
    EXPECT_NE(out.find("浏览器未能启动"), std::string::npos) << out;
    EXPECT_EQ(out.find("未能启动：monitor"), std::string::npos) << out;
    EXPECT_EQ(out.find("请先启动浏览器"), std::string::npos) << out;
    service.Signal(SIGTERM);
    EXPECT_TRUE(service.Wait(12s).status.has_value());
}

TEST(ServiceProgramTest, CollectsAndDownloadsStopsOnSigtermAndResumesAtTheNextStart) {
    ProgramFolder folder;
    StandInSite site(folder.Path());
    const std::string config = site.ConfigLines();
    ASSERT_FALSE(config.empty()) << "the stand-in site did not come up";
    std::ofstream(folder.Path() / "data" / "config.ini") << config;
    SaveAuthorList(folder, "101\r\n");
    const std::filesystem::path bin = folder.Path() / "bin";

    std::uintmax_t partBytesAtStop = 0;
    {
        RunningProgram service(folder, {"--no-window", "--run", "monitor,download"});
        ASSERT_TRUE(service.Started());
        ASSERT_TRUE(WaitFor(120s, [&] { return TotalSize(FilesEndingIn(bin, ".part")) > 0; }))
            << service.OutputSoFar();

        // The folder is held: neither a second service nor a window may work on it.
        const Finished second = RunProgram(folder, {"--no-window", "--run", "download"}, 30s);
        ASSERT_TRUE(second.status.has_value());
        EXPECT_EQ(*second.status, 1);
        EXPECT_TRUE(second.err.starts_with("corvane: Corvane 已在此文件夹运行：" +
                                           folder.Path().string() + "（进程 " +
                                           std::to_string(service.Pid()) + "）"))
            << second.err;

        service.Signal(SIGTERM);
        const auto signalled = std::chrono::steady_clock::now();
        const Finished stopped = service.Wait(12s);
        ASSERT_TRUE(stopped.status.has_value()) << "still running 12 s after SIGTERM";
        EXPECT_EQ(*stopped.status, 0) << stopped.err;
        EXPECT_LE(std::chrono::steady_clock::now() - signalled, 10s);
        // The log on standard output, a stamped line each, where the service manager reads it.
        const std::regex stamped(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} 开始监控：101\n)");
        EXPECT_TRUE(std::regex_search(stopped.out, stamped)) << stopped.out;
        EXPECT_NE(stopped.out.find("收到停止信号，正在停止"), std::string::npos) << stopped.out;
        EXPECT_NE(stopped.out.find(" 已停止\n"), std::string::npos) << stopped.out;
        EXPECT_NE(test_support::ReadFile(folder.Path() / "logs" / "corvane.log").find("已停止"),
                  std::string::npos);
    }
    // The part files and the tasks stay for the next start, and nobody writes on.
    const std::vector<std::filesystem::path> parts = FilesEndingIn(bin, ".part");
    ASSERT_FALSE(parts.empty());
    EXPECT_FALSE(FilesEndingIn(folder.Path() / "data" / "dai", ".json").empty());
    partBytesAtStop = TotalSize(parts);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(TotalSize(FilesEndingIn(bin, ".part")), partBytesAtStop)
        << "a downloader went on after the program ended";

    RunningProgram service(folder, {"--no-window", "--run", "monitor,download"}, true, "second");
    const std::filesystem::path saved = folder.Path() / "down";
    EXPECT_TRUE(WaitFor(180s, [&] { return FilesEndingIn(saved, ".mp4").size() == 3; }))
        << service.OutputSoFar();
    for (const auto& video : FilesEndingIn(saved, ".mp4")) {
        EXPECT_EQ(std::filesystem::file_size(video), kVideoBytes) << video;
    }
    EXPECT_TRUE(FilesEndingIn(bin, ".part").empty());

    // A browser that crashes is started again, without a window.
    const std::vector<pid_t> crashed = BrowsersOf(folder.Path());
    ASSERT_FALSE(crashed.empty());
    for (const pid_t browser : crashed) {
        ::kill(browser, SIGKILL);
    }
    EXPECT_TRUE(WaitFor(60s, [&] {
        const std::vector<pid_t> now = BrowsersOf(folder.Path());
        return !now.empty() &&
               std::find(crashed.begin(), crashed.end(), now.front()) == crashed.end();
    }));
    EXPECT_TRUE(WaitFor(10s, [&] {
        return service.OutputSoFar().find("浏览器已断开，重新启动") != std::string::npos;
    })) << service.OutputSoFar();

    // SIGHUP: the list saved meanwhile is the one of the next pass.
    SaveAuthorList(folder, "102\r\n");
    service.Signal(SIGHUP);
    EXPECT_TRUE(WaitFor(60s, [&] {
        const std::string out = service.OutputSoFar();
        const std::size_t reloaded = out.find("已重新读取设置：data/setsoft.ini、data/config.ini");
        return reloaded != std::string::npos &&
               out.find("开始监控：102", reloaded) != std::string::npos;
    })) << service.OutputSoFar();
    // What the window would say in a box, nobody being there to click it, is a log line.
    SaveAuthorList(folder, "\r\n");
    service.Signal(SIGHUP);
    EXPECT_TRUE(WaitFor(60s, [&] {
        return service.OutputSoFar().find(" 提示：作者列表为空\n") != std::string::npos;
    })) << service.OutputSoFar();

    service.Signal(SIGTERM);
    const Finished stopped = service.Wait(12s);
    ASSERT_TRUE(stopped.status.has_value());
    EXPECT_EQ(*stopped.status, 0);
}

}  // namespace
}  // namespace corvane::app
