#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/program_runs.h"

// The real program in a program folder of the soak's own: prepared once (the settings a
// person would have saved, the configuration pointing at the world), then started, killed
// and stopped as often as the schedule says.
namespace corvane::soak {

struct ProgramSettings {
    std::vector<long long> authors;
    std::string keywordPage;
    std::string channelPage;
    int authorPauseMs = 300;    // 编辑框1账号间隔
    int pagePauseSeconds = 5;   // the keyword and channel monitors' pauses
    int parallelDownloads = 4;  // 编辑框_同时下载数量
    std::string jobs = "monitor,keywords,channel,feed,download";  // --run
};

class SoakProgram {
public:
    // A fresh folder below `parent`, with the built program and downloader of `buildFolder`.
    SoakProgram(const std::filesystem::path& buildFolder, const std::filesystem::path& parent);
    ~SoakProgram();
    SoakProgram(const SoakProgram&) = delete;
    SoakProgram& operator=(const SoakProgram&) = delete;

    // Empty when the folder is ready; else what is missing.
    std::string Prepare(const std::string& configIni, const ProgramSettings& settings);

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path SaveFolder() const { return folder_ / "down"; }

    bool Start();
    pid_t Pid() const;
    bool Running();
    int Starts() const { return starts_; }
    // kill -9 of the program alone, as a crash: what it started lives on or dies by itself.
    void Crash();
    // SIGTERM; the exit status, or nothing when it did not end within `boundSeconds`.
    std::optional<int> Stop(int boundSeconds, double& tookSeconds);
    // The text of every start's standard output so far, in order.
    std::string AllOutput() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path buildFolder_;
    std::unique_ptr<app::testing::RunningProgram> running_;
    int starts_ = 0;
    std::string jobs_;
};

}  // namespace corvane::soak
