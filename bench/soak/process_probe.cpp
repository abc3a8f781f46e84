/*
 * Answers questions about running processes and the soak's folders by reading /proc and walking
 * directories, keeping no state between calls. AllProcesses gives the pids of one moment, and the
 * browser, downloader and folder-naming probes filter them by command line and, where needed, by
 * parent or liveness. ReadText sits under the reads of /proc text and gives an empty or shortened
 * string when a process ends meanwhile, so such a process shows as not alive or with zero figures.
 * ProbeFolders works apart from this and sorts regular files into counters by name and parent
 * folder.
 */
#include "bench/soak/process_probe.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace corvane::soak {

namespace {

// A process has a directory in /proc whose name is all digits, which sets it apart from entries
// such as /proc/meminfo. The pids are a snapshot: one may have ended by the time a caller reads
// its files.
std::vector<pid_t> AllProcesses() {
    std::vector<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

// The kernel separates the arguments with NUL bytes. Turning them into spaces gives one searchable
// line, at the price of the boundary between an argument that holds a space and two arguments. A
// process that is gone gives an empty line, which matches none of the searches here.
std::string CommandLine(pid_t pid) {
    std::string line = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : line) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return line;
}

// For "42 (my prog) S 7 ..." the last ')' is found, two characters are skipped to reach "S 7", and
// the result is 7. Gives 0 when the file could not be read.
pid_t ParentOf(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold spaces: the fields after it are counted from its end.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    long parent = 0;
    fields >> state >> parent;
    return static_cast<pid_t>(parent);
}

// The newline before the key ties the match to the start of a line. For "\nVmRSS:\t2048 kB" the
// offset of key length plus 2 passes the newline, the key and the colon; atoll then skips the tab
// and stops at the blank, giving 2048. A missing key gives 0.
std::int64_t StatusValue(const std::string& status, const std::string& key) {
    const std::size_t at = status.find("\n" + key + ":");
    if (at == std::string::npos) {
        return 0;
    }
    return std::atoll(status.c_str() + at + key.size() + 2);
}

bool EndsWith(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() && text.ends_with(ending);
}

bool IsTemporaryName(const std::string& name) {
    return EndsWith(name, ".tmp") || EndsWith(name, ".temp") || EndsWith(name, "~") ||
           name.starts_with(".#") || EndsWith(name, ".partial") || EndsWith(name, ".crdownload");
}

}  // namespace

// A process that ends while its /proc files are read fails the read (ESRCH), and
// libstdc++'s file buffer throws that: a stream-buffer iterator would let it end the soak.
// An unformatted read turns it into badbit, and what was read by then is all there is.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text;
    char buffer[4096];
    // The last, short read sets the fail state yet still delivers bytes, hence the gcount test. A
    // file of 10000 bytes arrives as 4096, 4096 and 1808, and the next read brings 0 and ends the
    // loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

ProcessFigures ProbeProcess(pid_t pid) {
    ProcessFigures figures;
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string status = ReadText(base + "/status");
    // A zombie still has a readable status file, but it has finished running and only waits to be
    // reaped, so it counts as not alive.
    if (status.empty() || status.find("\nState:\tZ") != std::string::npos) {
        return figures;
    }
    figures.alive = true;
    figures.rssKiB = StatusValue(status, "VmRSS");
    figures.threads = static_cast<int>(StatusValue(status, "Threads"));
    std::error_code error;
    for (std::filesystem::directory_iterator it(base + "/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++figures.descriptors;
    }
    return figures;
}

BrowserFigures ProbeBrowsers(const std::filesystem::path& runFolder) {
    BrowserFigures figures;
    const std::string profile = "--user-data-dir=" + runFolder.string();
    std::map<pid_t, pid_t> parents;
    for (const pid_t pid : AllProcesses()) {
        parents[pid] = ParentOf(pid);
        const std::string line = CommandLine(pid);
        if (line.find(profile) != std::string::npos && line.find("--type=") == std::string::npos) {
            figures.mains.push_back(pid);
        }
    }
    std::set<pid_t> tree(figures.mains.begin(), figures.mains.end());
    // One pass is not enough, because the map runs in pid order and a child may have a lower pid
    // than its parent. With main 500, 501 started by 500 and 300 started by 501, the first pass
    // adds 501 and the second adds 300; a third finds nothing new and ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents) {
            if (!tree.contains(pid) && tree.contains(parent)) {
                tree.insert(pid);
                grew = true;
            }
        }
    }
    figures.processes = static_cast<int>(tree.size());
    for (const pid_t pid : tree) {
        // Resident pages shared between the processes are counted once for each of them, so the
        // sum can exceed the memory really in use.
        figures.rssKiB += ProbeProcess(pid).rssKiB;
    }
    return figures;
}

std::vector<pid_t> ProcessesNaming(const std::filesystem::path& runFolder) {
    std::vector<pid_t> found;
    for (const pid_t pid : AllProcesses()) {
        if (CommandLine(pid).find(runFolder.string()) != std::string::npos &&
            ProbeProcess(pid).alive) {
            found.push_back(pid);
        }
    }
    return found;
}

int CountDownloaders(const std::filesystem::path& runFolder) {
    const std::string downloader = (runFolder / "bin" / "youtube.exe").string();
    int count = 0;
    for (const pid_t pid : AllProcesses()) {
        // The path must open the command line: a process that merely mentions the downloader in a
        // later argument is not counted.
        if (CommandLine(pid).starts_with(downloader) && ProbeProcess(pid).alive) {
            ++count;
        }
    }
    return count;
}

FolderFigures ProbeFolders(const std::filesystem::path& runFolder,
                           const std::filesystem::path& saveFolder) {
    FolderFigures figures;
    const std::filesystem::path ownLock = runFolder / "data" / "corvane.lock";
    for (const std::filesystem::path& top : {runFolder, saveFolder}) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator
                 it(top, std::filesystem::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            const std::filesystem::path& path = it->path();
            std::error_code ignored;
            // The browser's profile (it holds "Local State") is Chromium's business, and the
            // save folder is walked on its own.
            if (it->is_directory()) {
                // A save folder inside the run folder would otherwise be visited twice, once under
                // each top, and its files counted double.
                if ((path == saveFolder && top == runFolder) ||
                    std::filesystem::exists(path / "Local State", ignored)) {
                    it.disable_recursion_pending();
                }
                continue;
            }
            if (!it->is_regular_file()) {
                continue;
            }
            const std::string name = path.filename().string();
            const std::string parent = path.parent_path().filename().string();
            // The first matching branch wins, so a file raises one counter at most. In "dai",
            // "7.json" is a task file while "7.json.tmp" falls through to the temporary files. The
            // program's own lock matches no branch and stays uncounted.
            if (parent == "dai" && EndsWith(name, ".json")) {
                ++figures.taskFiles;
            } else if (parent == "old" && EndsWith(name, ".vesko")) {
                ++figures.doneMarkers;
            } else if (EndsWith(name, ".part")) {
                ++figures.partFiles;
                figures.partBytes += static_cast<std::int64_t>(it->file_size(ignored));
            } else if (EndsWith(name, ".lock") && path != ownLock) {
                ++figures.lockFiles;
                figures.leftovers.push_back(path.string());
            } else if (IsTemporaryName(name)) {
                ++figures.tempFiles;
                figures.leftovers.push_back(path.string());
            } else if (top == saveFolder && EndsWith(name, ".mp4")) {
                ++figures.savedVideos;
            }
        }
    }
    return figures;
}

}  // namespace corvane::soak
