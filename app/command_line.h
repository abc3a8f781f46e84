#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/service_jobs.h"

namespace corvane::app {

// What the switches ask of the program. Everything but kRun is answered on the terminal
// before any window or display is touched.
struct CommandLine {
    enum class Action { kRun, kVersion, kHelp, kCheckSite, kStatus, kService, kError };
    Action action = Action::kRun;
    std::string error;             // one line, for kError
    std::string authorId;          // for kCheckSite: the author whose page is tried; may be empty
    std::vector<ServiceJob> jobs;  // for kService (--no-window --run JOBS), in start order
};

// Reads the arguments after the program name. Qt's own switches (-platform, -style and the
// like, with one or two dashes) are left for Qt; anything else unknown is an error.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// The usage text; it ends with where this copy keeps its files and which downloader it runs,
// which is what someone holding an installed copy needs to look at.
std::string HelpText(const std::filesystem::path& runFolder,
                     const std::filesystem::path& downloader);

// Prints what a --help, --version, --status or erroneous command line asks for (an error goes to
// standard error, with the usage) and returns the exit status: 0 for --help and --version, 2 for
// an error, RunStatus's for --status.
int AnswerOnTerminal(const CommandLine& commandLine, std::string_view version);

}  // namespace corvane::app
