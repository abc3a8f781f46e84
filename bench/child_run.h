#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Clients timed as child processes, so that their wall time and peak memory are their own.
namespace corvane::bench {

struct RunResult {
    bool ok = false;  // exited with status 0
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the child
    long maxRssKiB = 0;
};

// Starts `argv` (looked up in PATH) with a bare environment, so no proxy settings leak in,
// and waits for it. With a folder, the child runs there with its standard output discarded.
RunResult Run(std::vector<std::string> argv, const std::filesystem::path& folder = {});

}  // namespace corvane::bench
