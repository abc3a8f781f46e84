#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "form/app_config.h"
#include "form/ui_services.h"
#include "util/file_lock.h"

namespace corvane::app {

// What start-up settles before any window exists: the program folder, the deployment
// configuration, trust in extra authorities and the browser kit.
struct ProgramStart {
    std::filesystem::path runFolder;
    // Held for the life of the process: only one copy of the program works on a folder,
    // or two engines would download the same rows into the same files.
    util::FileLock runLock;
    // Another copy runs on this folder: nothing was read or written, and the program
    // tells so (RefuseSecondCopy) and ends.
    bool otherCopyRunning = false;
    // The process id of that other copy, when it recorded one in the lock file.
    std::optional<long> otherCopyProcessId;
    form::AppConfig config;
    // Problems the log pane shows once the window exists (the log needs the form model).
    std::vector<std::string> logLines;
    // Non-empty when the browser kit is not the one the program needs: the program shows
    // this and ends.
    std::string kitProblem;
};

// The lock file below the program folder that only one running copy holds.
std::filesystem::path RunLockPath(const std::filesystem::path& runFolder);

// Resolves the program folder below `executableFolder`, takes its lock, removes what a
// killed run left of atomic writes, reads or creates data/config.ini, installs its CA
// bundle and starts the browser kit. When another copy holds the lock, stops right after
// trying it.
ProgramStart PrepareProgramStart(const std::filesystem::path& executableFolder);

// True when `start` found another copy running: the user is told through `ui` and the
// program must end with a failure status, touching nothing.
bool RefuseSecondCopy(const ProgramStart& start, form::UiServices& ui);

// For a run without a window: true when it must end here with a failure status, because
// another copy holds the folder or the browser kit is not the one the program needs; the
// user is told through `ui`.
bool RefuseToStartWithoutWindow(const ProgramStart& start, form::UiServices& ui);

}  // namespace corvane::app
