#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "form/app_config.h"
#include "form/form_model.h"
#include "form/log_pane.h"
#include "form/ui_services.h"
#include "util/log_file_writer.h"

namespace corvane::form {

// What every subsystem works with: the window's controls, the log pane, the desktop's
// services, the deployment configuration and the program folder.
class AppContext {
public:
    // `logFileMaxBytes`: the size at which logs/corvane.log rotates; tests make it small.
    AppContext(std::filesystem::path runFolder, AppConfig config, UiServices& ui,
               std::uint64_t logFileMaxBytes = util::RotatingLogFile::kDefaultMaxBytes)
        : runFolder_(std::move(runFolder)),
          configs_{std::move(config)},
          config_(&configs_.back()),
          form_(configs_.back().hosts.siteHost),
          log_(form_),
          logFile_(RunPath(kLogFile), LogFileOptions(configs_.back(), logFileMaxBytes)),
          ui_(ui) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    FormModel& Form() { return form_; }
    UiServices& Ui() { return ui_; }
    LogPane& Log() { return log_; }
    // The configuration as last read. A caller may keep the reference as long as it likes:
    // a configuration read again (ReplaceConfig) comes beside the earlier ones, which stay.
    const AppConfig& Config() const { return *config_.load(std::memory_order_acquire); }

    // data/config.ini read again (a running service's SIGHUP): every later Config() gets
    // `config`, and the log hides its secrets from now on, the earlier ones' as well (a
    // request under way still uses them). What was set up from the old one at start (the
    // hosts in default texts) stays.
    void ReplaceConfig(AppConfig config) {
        std::lock_guard lock(configMutex_);
        configs_.push_back(std::move(config));
        std::vector<std::string> secrets;
        for (const AppConfig& each : configs_) {
            const std::vector<std::string> more = ConfigSecrets(each);
            secrets.insert(secrets.end(), more.begin(), more.end());
        }
        logFile_.SetSecrets(std::move(secrets));
        config_.store(&configs_.back(), std::memory_order_release);
    }

    // Every log line also goes to `stream`, stamped (a run without a window: standard output).
    void EchoLogTo(std::FILE* stream) { logFile_.EchoTo(stream); }

    // RunFolder: the program folder every program file hangs below.
    const std::filesystem::path& RunFolder() const { return runFolder_; }
    std::filesystem::path RunPath(std::string_view relative) const { return runFolder_ / relative; }

    // The pane shows a line only while 选择框_输出日志 is checked; the log file below the
    // run folder gets every line, stamped, so hours of monitoring can be read back. The
    // file is written on a thread of its own: callers here include the window's thread.
    void AppendLog(std::string_view text) {
        logFile_.Append(text);
        log_.AppendLog(text);
    }

    // Waits, for at most `bound`, until the lines logged so far are in the log file: the
    // process ends without running destructors.
    bool FlushLogFile(std::chrono::milliseconds bound) { return logFile_.Flush(bound); }

    static constexpr std::string_view kLogFile = "logs/corvane.log";

private:
    static util::LogFileOptions LogFileOptions(const AppConfig& config, std::uint64_t maxBytes) {
        util::LogFileOptions options;
        options.maxFileBytes = maxBytes;
        options.secrets = ConfigSecrets(config);
        return options;
    }

    std::filesystem::path runFolder_;
    std::mutex configMutex_;
    // Every configuration read, the current one last; never shrinks (a few per run at most),
    // so that no reference handed out ever dangles.
    std::deque<AppConfig> configs_;
    std::atomic<const AppConfig*> config_;
    FormModel form_;
    LogPane log_;
    util::LogFileWriter logFile_;
    UiServices& ui_;
};

}  // namespace corvane::form
