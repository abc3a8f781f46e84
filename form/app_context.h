#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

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
          config_(std::move(config)),
          form_(config_.hosts.siteHost),
          log_(form_),
          logFile_(RunPath(kLogFile), LogFileOptions(config_, logFileMaxBytes)),
          ui_(ui) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    FormModel& Form() { return form_; }
    UiServices& Ui() { return ui_; }
    LogPane& Log() { return log_; }
    const AppConfig& Config() const { return config_; }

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
    AppConfig config_;
    FormModel form_;
    LogPane log_;
    util::LogFileWriter logFile_;
    UiServices& ui_;
};

}  // namespace corvane::form
