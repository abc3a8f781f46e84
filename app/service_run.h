#pragma once

#include <filesystem>
#include <vector>

#include "app/service_jobs.h"

namespace corvane::app {

// `corvane --no-window --run JOBS`: the program without a window, for a machine without a
// display. It starts on the program folder below `executableFolder` as the window does (the
// same lock, data/config.ini and the settings saved in data/setsoft.ini), starts a headless
// browser when a job reads the site through it (again whenever it is lost), starts the jobs
// as their buttons do, and logs to standard output as well as to the log file. It runs until
// SIGTERM or SIGINT: every job stops, running downloads end keeping their part files, and the
// process exits 0 within ten seconds. SIGHUP reads both settings files again.
//
// Returns (before anything ran) 2 when a job cannot start with the saved settings, 1 when
// another copy holds the folder or the browser kit is unusable; the message is on standard
// error. Once running it ends the process itself. curl must be set up by the caller.
int RunService(const std::filesystem::path& executableFolder, const std::vector<ServiceJob>& jobs);

}  // namespace corvane::app
