#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browser/kit_types.h"
#include "platform/child_process.h"
#include "platform/unique_fd.h"

namespace corvane::browser::detail {

// Where a start happens: who runs it and what display there is.
struct LaunchEnvironment {
    bool runningAsRoot = false;
    bool hasDisplay = false;

    static LaunchEnvironment OfThisProcess();
};

// Chromium's full argument vector (argv[0] = program) for a pipe-driven browser. The
// first page is about:blank: the kit sends the start address once it watches the page,
// so that interception already applies to it.
std::vector<std::string> ChromiumArguments(std::string_view program,
                                           const BrowserStartOptions& options,
                                           const LaunchEnvironment& environment);

// Why the browser cannot be started as asked, or empty when it can.
std::string CheckLaunchable(std::string_view program, const BrowserStartOptions& options,
                            const LaunchEnvironment& environment);

// A running Chromium and the kit's ends of its two pipes.
struct LaunchedBrowser {
    platform::ChildProcess process;
    platform::UniqueFd toBrowser;
    platform::UniqueFd fromBrowser;
    std::string outputFile;  // Chromium's own output, for the reason of a failed start
};

// Starts Chromium with its pipes on fds 3 (it reads) and 4 (it writes). The profile
// folder is created when missing. False with `error` set on failure.
bool LaunchChromium(const std::string& program, const BrowserStartOptions& options,
                    LaunchedBrowser& launched, std::string& error);

// The last lines of Chromium's output file, to explain why it ended during start-up.
std::string OutputTail(const std::string& outputFile, std::size_t maxBytes = 600);

}  // namespace corvane::browser::detail
