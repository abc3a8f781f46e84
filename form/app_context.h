#pragma once

#include <filesystem>
#include <string_view>

#include "form/app_config.h"
#include "form/form_model.h"
#include "form/log_pane.h"
#include "form/ui_services.h"

namespace corvane::form {

// What every subsystem works with: the window's controls, the log pane, the desktop's
// services, the deployment configuration and the program folder.
class AppContext {
public:
    AppContext(std::filesystem::path runFolder, AppConfig config, UiServices& ui)
        : runFolder_(std::move(runFolder)),
          config_(std::move(config)),
          form_(config_.hosts.siteHost),
          log_(form_),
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

    void AppendLog(std::string_view text) { log_.AppendLog(text); }

private:
    std::filesystem::path runFolder_;
    AppConfig config_;
    FormModel form_;
    LogPane log_;
    UiServices& ui_;
};

}  // namespace corvane::form
