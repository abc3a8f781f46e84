#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "form/app_config.h"

namespace corvane::app {

// What start-up settles before any window exists: the program folder, the deployment
// configuration, trust in extra authorities and the browser kit.
struct ProgramStart {
    std::filesystem::path runFolder;
    form::AppConfig config;
    // Problems the log pane shows once the window exists (the log needs the form model).
    std::vector<std::string> logLines;
    // Non-empty when the browser kit is not the one the program needs: the program shows
    // this and ends.
    std::string kitProblem;
};

// Resolves the program folder below `executableFolder`, reads or creates
// data/config.ini, installs its CA bundle and starts the browser kit.
ProgramStart PrepareProgramStart(const std::filesystem::path& executableFolder);

}  // namespace corvane::app
