#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the soak reads of running processes and of the program folder, from /proc and the
// file system, without asking the program anything.
namespace corvane::soak {

struct ProcessFigures {
    bool alive = false;
    std::int64_t rssKiB = 0;
    int descriptors = 0;
    int threads = 0;
};

ProcessFigures ProbeProcess(pid_t pid);

// The browsers started on the profile below `runFolder`: the main processes (their command
// line names the profile and no process type) and everything they started.
struct BrowserFigures {
    std::vector<pid_t> mains;
    int processes = 0;  // mains and their descendants
    std::int64_t rssKiB = 0;
};

BrowserFigures ProbeBrowsers(const std::filesystem::path& runFolder);
// Every process whose command line names `runFolder` (browsers, downloaders, the program).
std::vector<pid_t> ProcessesNaming(const std::filesystem::path& runFolder);
// Downloaders running from the program folder's bin/.
int CountDownloaders(const std::filesystem::path& runFolder);

struct FolderFigures {
    int taskFiles = 0;    // data/dai/*.json
    int doneMarkers = 0;  // data/old/*.vesko
    int partFiles = 0;    // bin/*.part (and their .part.state records)
    std::int64_t partBytes = 0;
    int lockFiles = 0;  // *.lock anywhere but the program's own data/corvane.lock
    int tempFiles = 0;  // *.tmp, *.temp, *~, .#*, *.partial, *.crdownload
    int savedVideos = 0;
    std::vector<std::string> leftovers;  // the lock and temporary files by path
};

FolderFigures ProbeFolders(const std::filesystem::path& runFolder,
                           const std::filesystem::path& saveFolder);

std::string ReadText(const std::filesystem::path& file);

}  // namespace corvane::soak
