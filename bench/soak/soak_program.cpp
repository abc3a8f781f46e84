/*
 * Builds a program folder of its own, fills it with the built binaries and the saved settings, and
 * drives the process that runs there. Prepare comes before Start, which runs the binary placed by
 * Prepare with the jobs it stored. Each Start replaces the process handle and takes the next
 * number, which also names the output file AllOutput reads back. Running, Crash and Stop act on
 * the latest process.
 */
#include "bench/soak/soak_program.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>

#include "app/settings_store.h"
#include "bench/soak/process_probe.h"
#include "form/form_model.h"

namespace corvane::soak {

SoakProgram::SoakProgram(const std::filesystem::path& buildFolder,
                         const std::filesystem::path& parent)
    : buildFolder_(buildFolder) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    std::string pattern = (parent / "soak-run.XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern is the folder path
    // afterwards. On failure folder_ stays empty, which Prepare reports.
    if (::mkdtemp(pattern.data()) != nullptr) {
        folder_ = pattern;
    }
}

SoakProgram::~SoakProgram() = default;

std::string SoakProgram::Prepare(const std::string& configIni, const ProgramSettings& settings) {
    if (folder_.empty()) {
        return "no program folder could be made";
    }
    std::error_code error;
    std::filesystem::create_directories(folder_ / "data", error);
    std::filesystem::create_directories(folder_ / "bin", error);
    std::filesystem::create_directories(SaveFolder(), error);
    // A link is cheaper than a copy, and the program names its folder after the path it was
    // started by.
    const auto place = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        std::error_code failed;
        // Hard links fail across file systems, so a copy is tried next and its result replaces the
        // first error. A target already there fails both calls.
        std::filesystem::create_hard_link(from, to, failed);
        if (failed) {
            std::filesystem::copy_file(from, to, failed);
        }
        return !failed;
    };
    if (!place(buildFolder_ / "corvane", folder_ / "corvane")) {
        return "no built program at " + (buildFolder_ / "corvane").string();
    }
    if (!place(buildFolder_ / "bin" / "youtube.exe", folder_ / "bin" / "youtube.exe")) {
        return "no built downloader at " + (buildFolder_ / "bin" / "youtube.exe").string();
    }
    // The unnamed stream closes at the end of this statement, so the text is on its way to the
    // file before any start.
    std::ofstream(folder_ / "data" / "config.ini") << configIni;

    jobs_ = settings.jobs;
    form::FormModel form;
    // Each number ends in CR LF: authors 1001 and 1002 give "1001\r\n1002\r\n".
    std::string list;
    for (const long long author : settings.authors) {
        list += std::to_string(author) + "\r\n";
    }
    form.SetText("编辑框_网址list", list);
    form.SetText("编辑框1账号间隔", std::to_string(settings.authorPauseMs));
    form.SetChecked("选择框_按频率监控", true);
    form.SetText("编辑框_关键词页面", settings.keywordPage);
    form.SetText("编辑框_关键词监控深度", "0");
    form.SetText("编辑框_关键词刷新间隔秒", std::to_string(settings.pagePauseSeconds));
    form.SetText("编辑框_分类url", settings.channelPage);
    form.SetText("编辑框_监控深度", "0");
    form.SetText("编辑框_监控间隔时间", std::to_string(settings.pagePauseSeconds));
    form.SetText("编辑框_同时下载数量", std::to_string(settings.parallelDownloads));
    // A full disk is to reach the program as the file system says it, not as a pause of
    // the guard's.
    form.SetChecked("选择框_磁盘不足告警", false);
    // The look-alike search of every download: the slow look-alike host is one of the faults.
    form.SetChecked("选择框_雷同检测_腾讯视频", true);
    app::SettingsStore store(form, folder_ / "data" / "setsoft.ini");
    if (!store.SaveEditBoxes().written || !store.SaveCheckBoxes().written ||
        !store.SaveRadioButtons().written) {
        return "data/setsoft.ini could not be written";
    }
    return {};
}

bool SoakProgram::Start() {
    // Counted before the launch, so a failed start uses up its number too and the first one is
    // start-1.
    ++starts_;
    // The new object is built before the assignment destroys the previous one.
    running_ = std::make_unique<app::testing::RunningProgram>(
        folder_ / "corvane", std::vector<std::string>{"--no-window", "--run", jobs_}, folder_,
        "start-" + std::to_string(starts_), true);
    return running_->Started();
}

pid_t SoakProgram::Pid() const {
    // -1 must not reach kill(), where it means every process the caller may signal.
    return running_ ? running_->Pid() : -1;
}

bool SoakProgram::Running() {
    if (!running_) {
        return false;
    }
    running_->Wait(std::chrono::milliseconds(0));  // reaps it when it has ended
    return ProbeProcess(running_->Pid()).alive;
}

void SoakProgram::Crash() {
    if (!running_) {
        return;
    }
    ::kill(running_->Pid(), SIGKILL);
    // SIGKILL cannot be caught, so the bound covers only the system's own teardown.
    running_->Wait(std::chrono::seconds(5));
}

std::optional<int> SoakProgram::Stop(int boundSeconds, double& tookSeconds) {
    // Set ahead of the early return, so the caller reads a defined value either way.
    tookSeconds = 0;
    if (!running_) {
        return std::nullopt;
    }
    // The steady clock keeps wall clock changes out of the figure. A program that outlasts the
    // bound gives roughly boundSeconds.
    const auto signalled = std::chrono::steady_clock::now();
    running_->Signal(SIGTERM);
    const app::testing::Finished finished = running_->Wait(std::chrono::seconds(boundSeconds));
    tookSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    return finished.status;
}

std::string SoakProgram::AllOutput() const {
    std::string all;
    for (int start = 1; start <= starts_; ++start) {
        all += ReadText(folder_ / ("start-" + std::to_string(start) + ".out"));
    }
    return all;
}

}  // namespace corvane::soak
