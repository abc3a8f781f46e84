// The endurance run: the real program, without a window, against a fast stand-in world for
// a given time, with faults injected on a schedule; a sample of the program's figures every
// minute and a verdict at the end (exit status 1 when any goal fails).
//   build/bench/soak --minutes 60 [--json FILE] [--sample-every 60] [--day-seconds 240]
//       [--kill-program-every S] [--kill-browser-every S] [--drop-media-every S]
//       [--stall-media-every S --stall-seconds S] [--api-errors-every S --api-error-seconds S]
//       [--disk-full-every S --disk-full-seconds S]
//       [--slow-lookalike-every S --slow-lookalike-seconds S --lookalike-delay S]
//       [--authors N] [--media-kib N] [--media-rate-kib N] [--parallel N] [--grace-seconds S]
//       [--drain-seconds S]
//       [--jobs monitor,keywords,channel,feed,download] [--folder DIR] [--keep]
// Every interval 0 turns its fault off. Runs as root for the full-disk fault (a tmpfs on the
// save folder); without the right to mount it says so and skips that fault.
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/status_snapshot.h"
#include "bench/soak/process_probe.h"
#include "bench/soak/soak_program.h"
#include "bench/soak/soak_verdict.h"
#include "bench/soak/soak_world.h"

namespace {

using namespace corvane;
using namespace corvane::soak;
using Clock = std::chrono::steady_clock;

// Set by the SIGINT handler and polled by the main loop. A volatile sig_atomic_t is a type that a
// signal handler may write to portably.
volatile std::sig_atomic_t g_interrupted = 0;

constexpr std::int64_t kTmpfsBytes = 4LL << 30;
// Also the pace at which the main loop notices that the program has ended by itself, since both
// looks share one timer.
constexpr int kBrowserCheckSeconds = 5;
constexpr int kRestartAfterKillSeconds = 2;
// A program kill waits this long at most for a download in flight, which is what the
// resume after it is judged by.
constexpr std::chrono::seconds kReadyWait{90};
// No fault starts this close to the end (nor in the last fifth of a short run): the end
// shows recovery, not a fault.
constexpr int kQuietEndSeconds = 120;

struct Options {
    double minutes = 60;
    std::string json;
    int sampleEvery = 60;
    // Rarely enough that each start runs past its warm-up long enough for a memory slope.
    int killProgramEvery = 1200;
    int killBrowserEvery = 420;
    int dropMediaEvery = 300;
    int stallMediaEvery = 360;
    int stallSeconds = 20;
    int apiErrorsEvery = 480;
    int apiErrorSeconds = 20;
    int diskFullEvery = 900;
    int diskFullSeconds = 60;
    int slowLookAlikeEvery = 540;
    int slowLookAlikeSeconds = 60;
    int lookAlikeDelaySeconds = 15;
    int graceSeconds = 120;
    // Nothing new is published in the run's last this many seconds, so that what was queued
    // before can be judged saved or not; -1: 300, or a fifth of a shorter run.
    int drainSeconds = -1;
    int parallel = 4;
    bool keep = false;
    std::string folder;
    std::string jobs = "monitor,keywords,channel,feed,download";
    WorldOptions world;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    // The whole-number options share one table from name to target field. Their values go through
    // atoi and are raised to at least 0, so a negative number or plain text becomes 0, which for
    // an "-every" option turns the fault off.
    const std::map<std::string, int*> seconds = {
        {"--sample-every", &options.sampleEvery},
        {"--kill-program-every", &options.killProgramEvery},
        {"--kill-browser-every", &options.killBrowserEvery},
        {"--drop-media-every", &options.dropMediaEvery},
        {"--stall-media-every", &options.stallMediaEvery},
        {"--stall-seconds", &options.stallSeconds},
        {"--api-errors-every", &options.apiErrorsEvery},
        {"--api-error-seconds", &options.apiErrorSeconds},
        {"--disk-full-every", &options.diskFullEvery},
        {"--disk-full-seconds", &options.diskFullSeconds},
        {"--slow-lookalike-every", &options.slowLookAlikeEvery},
        {"--slow-lookalike-seconds", &options.slowLookAlikeSeconds},
        {"--lookalike-delay", &options.lookAlikeDelaySeconds},
        {"--grace-seconds", &options.graceSeconds},
        {"--drain-seconds", &options.drainSeconds},
        {"--parallel", &options.parallel},
        {"--authors", &options.world.authors},
        {"--page-change-seconds", &options.world.pageChangeSeconds},
        {"--feed-item-seconds", &options.world.feedItemSeconds},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option given last without its value matches no branch that needs one and ends in the
        // error below, so argv is not read past its end.
        const bool hasValue = i + 1 < argc;
        if (argument == "--keep") {
            options.keep = true;
        } else if (argument == "--minutes" && hasValue) {
            options.minutes = std::atof(argv[++i]);
        } else if (argument == "--json" && hasValue) {
            options.json = argv[++i];
        } else if (argument == "--jobs" && hasValue) {
            options.jobs = argv[++i];
        } else if (argument == "--folder" && hasValue) {
            options.folder = argv[++i];
        } else if (argument == "--day-seconds" && hasValue) {
            options.world.daySeconds = std::max(1.0, std::atof(argv[++i]));
        } else if (argument == "--media-kib" && hasValue) {
            options.world.videoBytes = std::max(1LL, std::atoll(argv[++i])) * 1024;
        } else if (argument == "--media-rate-kib" && hasValue) {
            options.world.mediaBytesPerSecond = std::max(0LL, std::atoll(argv[++i])) * 1024;
        } else if (seconds.count(argument) && hasValue) {
            *seconds.at(argument) = std::max(0, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "soak: unknown or incomplete option '%s'\n", argument.c_str());
            return false;
        }
    }
    // With 0 the next sample time would not move forward, and the main loop would take a sample on
    // every pass.
    options.sampleEvery = std::max(1, options.sampleEvery);
    if (options.minutes <= 0) {
        return false;
    }
    // Settled after all options are read, because the drain depends on --minutes wherever that
    // stands on the command line. A 60-minute run drains for min(300, 720) = 300 s and publishes
    // for 3300 s; a 10-minute run drains for 120 s and publishes for 480 s. An explicit drain of 0
    // passes 0 as the publishing time.
    const double runSeconds = options.minutes * 60;
    if (options.drainSeconds < 0) {
        options.drainSeconds = static_cast<int>(std::min(300.0, runSeconds / 5));
    }
    options.world.publishSeconds =
        options.drainSeconds > 0 ? std::max(1.0, runSeconds - options.drainSeconds) : 0;
    return true;
}

std::filesystem::path BuildFolder() {
    return std::filesystem::path(CORVANE_BINARY_DIR);
}

// Uses the steady clock, so a change of the system time does not distort event and sample minutes.
// The world's ledger is asked in wall-clock time instead, which is why the record carries
// startWall and endWall as well.
double MinutesSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count() / 60;
}

// A fault that comes back every `every` seconds, its first time staggered so that faults
// seldom meet; `begin` starts it, `end` (when set) ends it `lasting` seconds later.
struct Fault {
    // begin and end return the text that goes into the event log. The main loop owns the last
    // three fields: next is the due time, and on with endsAt are used only by a fault that has an
    // end.
    std::string name;
    int every = 0;
    int lasting = 0;
    std::function<std::string()> begin;
    std::function<std::string()> end = {};
    // When set, the fault waits for it (at most kReadyWait) once it is due.
    std::function<bool()> ready = {};
    Clock::time_point next{};
    Clock::time_point endsAt{};
    bool on = false;
};

// The save folder on a small file system of its own, which the full-disk fault fills.
class SaveFolderMount {
public:
    // Failure to mount does not throw: the reason is kept in problem_, the save folder stays an
    // ordinary directory, and the run goes on without the full-disk fault. After a successful
    // mount, whatever the directory held before is hidden until the unmount.
    explicit SaveFolderMount(std::filesystem::path folder) : folder_(std::move(folder)) {
        const std::string options = "size=" + std::to_string(kTmpfsBytes) + ",mode=0755";
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            problem_ = "no tmpfs could be mounted on the save folder (" +
                       std::string(std::strerror(errno)) + "): the full-disk fault is skipped";
            return;
        }
        mounted_ = true;
    }
    // A lazy unmount takes the folder out of the tree at once, even when some process still has a
    // file open in it. The files on the tmpfs are lost with it, so anything to be learned from
    // them must be read earlier.
    ~SaveFolderMount() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SaveFolderMount(const SaveFolderMount&) = delete;
    SaveFolderMount& operator=(const SaveFolderMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }

    // Shrinks the file system to what it holds now: no byte more can be written.
    std::string Fill() {
        struct statvfs info {};
        if (::statvfs(folder_.c_str(), &info) != 0) {
            return "statvfs failed";
        }
        // Blocks in use, in bytes: f_frsize is the unit in which statvfs counts f_blocks and
        // f_bfree.
        const std::uint64_t used =
            (static_cast<std::uint64_t>(info.f_blocks) - info.f_bfree) * info.f_frsize;
        // The kernel refuses a size below what the file system holds, so the size is raised in
        // 4096-byte steps until a remount succeeds. The program may go on writing after statvfs,
        // which makes the first tries fail; the search gives up 1 MiB above the measured use. It
        // starts at 4096 even for an empty folder, because size=0 means no limit to tmpfs.
        for (std::uint64_t size = std::max<std::uint64_t>(used, 4096);; size += 4096) {
            const std::string options = "size=" + std::to_string(size);
            if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0) {
                return "save folder full (" + std::to_string(size / 1024) + " KiB, " +
                       std::to_string(used / 1024) + " KiB used)";
            }
            if (size > used + (1 << 20)) {
                return "the save folder could not be shrunk: " + std::string(std::strerror(errno));
            }
        }
    }
    // A remount changes only the limit; the files written so far stay in place.
    std::string Free() {
        const std::string options = "size=" + std::to_string(kTmpfsBytes);
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) != 0) {
            return "the save folder could not be grown again: " + std::string(std::strerror(errno));
        }
        return "save folder free again";
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string problem_;
};

// Gives -1 for a file that is missing or cannot be read, which keeps it apart from an empty one.
std::int64_t FileBytes(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

// The parts are read one after another, not at one instant, so a download ending in between can
// show up in one figure and not in another.
Sample TakeSample(double minute, SoakProgram& program, SoakWorld& world) {
    Sample sample;
    sample.minute = minute;
    sample.pid = program.Pid();
    sample.program = ProbeProcess(sample.pid);
    sample.browsers = ProbeBrowsers(program.Folder());
    sample.downloaders = CountDownloaders(program.Folder());
    sample.folders = ProbeFolders(program.Folder(), program.SaveFolder());
    // Without a status file that parses, the row figures keep their defaults and the rest of the
    // sample is still taken.
    const std::optional<app::StatusSnapshot> status =
        app::ParseStatusSnapshot(ReadText(app::StatusSnapshotPath(program.Folder())));
    if (status) {
        sample.rowsDownloading = status->counts.downloading;
        sample.rowsWaiting = status->counts.waiting;
        sample.rowsDone = status->counts.done;
        sample.rowsFailed = status->counts.failed;
    }
    sample.published = static_cast<int>(world.Ledger(std::time(nullptr)).size());
    return sample;
}

// The column widths here and in PrintSample must be changed together. The "tmp" column holds
// temporary and lock files added up, and the last one shows waiting, downloading, done and failed
// rows.
void PrintSampleHeader() {
    std::printf("%6s %7s %8s %4s %4s %3s %4s %8s %3s %5s %5s %4s %4s %5s %5s %16s\n", "min", "pid",
                "rss MB", "fds", "thr", "brw", "chr", "chr MB", "dl", "tasks", "done", "part",
                "tmp", "saved", "publ", "rows w/dl/ok/x");
}

void PrintSample(const Sample& s) {
    std::printf("%6.1f %7d %8.1f %4d %4d %3zu %4d %8.1f %3d %5d %5d %4d %4d %5d %5d %4d/%d/%d/%d\n",
                s.minute, s.pid, static_cast<double>(s.program.rssKiB) / 1024,
                s.program.descriptors, s.program.threads, s.browsers.mains.size(),
                s.browsers.processes, static_cast<double>(s.browsers.rssKiB) / 1024, s.downloaders,
                s.folders.taskFiles, s.folders.doneMarkers, s.folders.partFiles,
                s.folders.tempFiles + s.folders.lockFiles, s.folders.savedVideos, s.published,
                s.rowsWaiting, s.rowsDownloading, s.rowsDone, s.rowsFailed);
    std::fflush(stdout);
}

// The log's word on why `title` failed, when it said so: its last 下载失败 line (a failed
// cover, 封面下载失败, is no failed download).
std::string FailureLine(const std::string& log, const std::string& title) {
    // The opening bracket after the title makes the match exact at its end: a search for "abc"
    // does not stop at a line about "abcd".
    const std::string needle = "下载失败：" + title + "（";
    const std::string cover = "封面";
    std::size_t at = log.rfind(needle);
    // Walks backwards from the last match. A cover failure contains the same text with 封面 directly
    // before it, so such matches are passed over until one without that prefix turns up or none is
    // left.
    while (at != std::string::npos && at >= cover.size() &&
           log.compare(at - cover.size(), cover.size(), cover) == 0) {
        at = at == 0 ? std::string::npos : log.rfind(needle, at - 1);
    }
    if (at == std::string::npos) {
        return {};
    }
    // Cuts out the whole line around the match, without its newline. In "a\nb X\nc" with the match
    // at X, begin is 1 and end is 5, so 3 characters from index 2 give "b X". A match in the first
    // or the last line has no newline on that side and runs to the edge of the log.
    const std::size_t begin = log.rfind('\n', at);
    const std::size_t end = log.find('\n', at);
    return log.substr(begin == std::string::npos ? 0 : begin + 1,
                      end == std::string::npos
                          ? std::string::npos
                          : end - (begin == std::string::npos ? 0 : begin + 1));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: soak --minutes N [options]; see bench/soak/soak.cpp\n");
        // Status 2 means that the run could not take place, as opposed to 1 for a run that was
        // judged and failed.
        return 2;
    }
    // An interrupt only ends the main loop. The stop of the program, the inspection of its files
    // and the verdict still follow, on the shorter run.
    std::signal(SIGINT, [](int) { g_interrupted = 1; });
    // The faults kill processes that hold connections to the hosts served from here. Writing to
    // such a closed socket raises SIGPIPE, which by default would end the soak itself.
    std::signal(SIGPIPE, SIG_IGN);

    // The world is started first because the program's settings, its page addresses and config
    // text, are taken from it.
    SoakWorld world(options.world);
    if (const std::string problem = world.Start(); !problem.empty()) {
        std::fprintf(stderr, "soak: %s\n", problem.c_str());
        return 2;
    }
    const std::filesystem::path parent =
        options.folder.empty() ? BuildFolder() / "bench" : std::filesystem::path(options.folder);
    SoakProgram program(BuildFolder(), parent);
    ProgramSettings settings;
    settings.authors = world.AuthorIds();
    settings.keywordPage = world.KeywordPageUrl();
    settings.channelPage = world.ChannelPageUrl();
    settings.parallelDownloads = options.parallel;
    settings.jobs = options.jobs;
    if (const std::string problem = program.Prepare(world.ConfigIni(), settings);
        !problem.empty()) {
        std::fprintf(stderr, "soak: %s\n", problem.c_str());
        return 2;
    }
    // Mounted before the program starts, so that its saved files land on the small file system and
    // not beneath it. Held by pointer so that it can be unmounted at a chosen point, before the
    // folder is removed.
    auto mount = std::make_unique<SaveFolderMount>(program.SaveFolder());

    SoakRecord record;
    record.videoBytes = options.world.videoBytes;
    record.mediaRate = options.world.mediaBytesPerSecond;
    record.graceSeconds = options.graceSeconds;
    record.drainSeconds = options.drainSeconds;
    record.startWall = static_cast<std::int64_t>(std::time(nullptr));
    record.dueSeconds = static_cast<int>(std::lround(options.world.daySeconds));
    record.diskFaultNote = mount->Problem();

    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::milliseconds(static_cast<long long>(options.minutes * 60000));
    // A 60-minute run gets min(120, 720) = 120 quiet seconds, a 5-minute run min(120, 60) = 60.
    const std::chrono::seconds quietEnd(
        std::min<long long>(kQuietEndSeconds, std::llround(options.minutes * 60 / 5)));
    // Every event goes both to the record for the verdict and to the console. The flush keeps a
    // redirected log up to date while the run is still going.
    const auto note = [&](const std::string& what) {
        const double minute = MinutesSince(start);
        record.events.push_back({minute, what});
        std::printf("%6.1f  %s\n", minute, what.c_str());
        std::fflush(stdout);
    };

    // The position in this list decides when a fault first comes, so inserting or reordering
    // entries shifts the first times of those behind. The lambdas hold references to main's locals
    // and run on the main loop's thread.
    std::vector<Fault> faults;
    faults.push_back({"kill the browser", options.killBrowserEvery, 0, [&] {
                          int killed = 0;
                          // The folder's name alone would also match the program and its
                          // downloaders; asking for the profile switch as well leaves those
                          // running.
                          for (const pid_t pid : ProcessesNaming(program.Folder())) {
                              const std::string line =
                                  ReadText("/proc/" + std::to_string(pid) + "/cmdline");
                              if (line.find("--user-data-dir=") != std::string::npos) {
                                  // Adds 1 only when the signal was delivered, so a process that
                                  // ended in the meantime is not counted.
                                  killed += ::kill(pid, SIGKILL) == 0;
                              }
                          }
                          return std::to_string(killed) + " Chromium processes killed";
                      }});
    faults.push_back(
        {"kill the program", options.killProgramEvery, 0, [&] {
             // Remembered for the message, since Start replaces it with the pid of the new
             // process.
             const pid_t pid = program.Pid();
             program.Crash();
             ProgramKill kill;
             kill.minute = MinutesSince(start);
             // Taken between the crash and the restart: for each video with an open body, the
             // bytes sent so far and the size of its partial file, before a resumed download can
             // change either. FileBytes gives -1 when there is no partial file yet.
             for (const auto& [id, counts] : world.Media().Counts()) {
                 if (counts.openBodies > 0) {
                     kill.inFlight.push_back(
                         {id, counts.bodyBytes,
                          FileBytes(program.Folder() / "bin" / (id + ".mp4.part")),
                          counts.openBodies});
                 }
             }
             // Read before the record is moved away on the next line.
             const std::size_t inFlight = kill.inFlight.size();
             record.kills.push_back(std::move(kill));
             // This pause and the restart hold up the main loop, so faults, checks and samples
             // that fall due meanwhile come late.
             std::this_thread::sleep_for(std::chrono::seconds(kRestartAfterKillSeconds));
             const bool started = program.Start();
             return "program " + std::to_string(pid) + " killed with " + std::to_string(inFlight) +
                    " videos in flight; started again" +
                    (started ? " as " + std::to_string(program.Pid()) : std::string(" — FAILED"));
         }});
    // Attaches to the program kill because that was the last fault added; another push_back in
    // between would give the condition to the wrong one. It holds as soon as any video has a body
    // being sent.
    faults.back().ready = [&] {
        for (const auto& [id, counts] : world.Media().Counts()) {
            if (counts.openBodies > 0) {
                return true;
            }
        }
        return false;
    };
    faults.push_back({"drop media connections", options.dropMediaEvery, 0, [&] {
                          // The ids must be noted before DropBodies closes the connections, since
                          // afterwards their bodies no longer count as open.
                          for (const auto& [id, counts] : world.Media().Counts()) {
                              if (counts.openBodies > 0) {
                                  ++record.droppedIds[id];
                              }
                          }
                          return std::to_string(world.Media().DropBodies()) +
                                 " media connections closed mid-body";
                      }});
    // StallUntil is given its own deadline, so end has nothing to undo and only supplies the log
    // text.
    faults.push_back(
        {"stall media", options.stallMediaEvery, options.stallSeconds,
         [&] {
             world.Media().StallUntil(Clock::now() + std::chrono::seconds(options.stallSeconds));
             return "media bodies stalled for " + std::to_string(options.stallSeconds) + " s";
         },
         [] { return std::string("media flowing again"); }});
    faults.push_back({"API errors", options.apiErrorsEvery, options.apiErrorSeconds,
                      [&] {
                          world.SetApiErrors(true);
                          return "list and article APIs answer 500 for " +
                                 std::to_string(options.apiErrorSeconds) + " s";
                      },
                      [&] {
                          world.SetApiErrors(false);
                          return "APIs answer again (" + std::to_string(world.ApiErrorsAnswered()) +
                                 " 500s so far)";
                      }});
    // Without the mount there is no such entry, and the look-alike fault moves from index 6 to 5.
    // At its default interval of 540 s it then first comes at 540 s instead of 594 s.
    if (mount->Mounted()) {
        faults.push_back({"full disk", options.diskFullEvery, options.diskFullSeconds,
                          [&] { return mount->Fill(); }, [&] { return mount->Free(); }});
    }
    faults.push_back(
        {"slow look-alike host", options.slowLookAlikeEvery, options.slowLookAlikeSeconds,
         [&] {
             world.SetLookAlikeDelay(std::chrono::seconds(options.lookAlikeDelaySeconds));
             return "look-alike search answers after " +
                    std::to_string(options.lookAlikeDelaySeconds) + " s for " +
                    std::to_string(options.slowLookAlikeSeconds) + " s";
         },
         [&] {
             world.SetLookAlikeDelay(std::chrono::milliseconds(0));
             return std::string("look-alike search answers at once");
         }});

    std::printf("soak: %.1f minutes, jobs %s, program folder %s\n", options.minutes,
                options.jobs.c_str(), program.Folder().c_str());
    std::printf(
        "world: %d authors, a day of %.0f s, videos of %lld KiB at %lld KiB/s a "
        "connection, keyword and channel cards changing every %d s, a feed item every "
        "%d s\n",
        options.world.authors, options.world.daySeconds,
        static_cast<long long>(options.world.videoBytes / 1024),
        static_cast<long long>(options.world.mediaBytesPerSecond / 1024),
        options.world.pageChangeSeconds, options.world.feedItemSeconds);
    // With the default intervals the browser kill (index 0, every 420 s) first comes at 0.5 * 420
    // = 210 s and the program kill (index 1, every 1200 s) at 0.6 * 1200 = 720 s. The code
    // computes this in milliseconds: 420 * 500 = 210000.
    for (std::size_t i = 0; i < faults.size(); ++i) {
        Fault& fault = faults[i];
        if (fault.every <= 0) {
            std::printf("fault %-24s off\n", fault.name.c_str());
            continue;
        }
        // Staggered: the i-th fault first comes at (0.5 + i/10) of its interval.
        fault.next = start + std::chrono::milliseconds(
                                 static_cast<long long>(fault.every * (500 + 100 * i)));
        std::printf(
            "fault %-24s every %d s%s, first at %.0f s\n", fault.name.c_str(), fault.every,
            fault.lasting ? (", lasting " + std::to_string(fault.lasting) + " s").c_str() : "",
            fault.every * (0.5 + 0.1 * static_cast<double>(i)));
    }
    if (!mount->Mounted()) {
        std::printf("fault %-24s SKIPPED: %s\n", "full disk", mount->Problem().c_str());
    }
    std::printf(
        "no fault starts in the last %lld s; a program kill waits up to %lld s for a download "
        "in flight\n",
        static_cast<long long>(quietEnd.count()), static_cast<long long>(kReadyWait.count()));
    if (options.drainSeconds > 0) {
        std::printf("nothing new is published in the last %d s: what was out before drains\n",
                    options.drainSeconds);
    }

    if (!program.Start()) {
        std::fprintf(stderr, "soak: the program did not start\n");
        return 2;
    }
    note("program started as " + std::to_string(program.Pid()));
    PrintSampleHeader();

    // The first sample and the first check come one full interval after the start, not at once.
    Clock::time_point nextSample = start + std::chrono::seconds(options.sampleEvery);
    Clock::time_point nextCheck = start + std::chrono::seconds(kBrowserCheckSeconds);
    while (Clock::now() < end && !g_interrupted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // One reading of the clock serves all decisions of a pass, even when a fault's begin takes
        // several seconds.
        const Clock::time_point now = Clock::now();
        for (Fault& fault : faults) {
            // Ending comes before starting, so a fault whose next turn came while it was still on
            // can begin again in the same pass.
            if (fault.on && now >= fault.endsAt) {
                fault.on = false;
                note(fault.end());
            }
            if (fault.every > 0 && !fault.on && now >= fault.next && now + quietEnd < end) {
                // A fault that is due but not ready is tried again on each pass. Once it is 90 s
                // overdue it starts regardless, so a run without downloads still gets its program
                // kills.
                if (fault.ready && !fault.ready() && now - fault.next < kReadyWait) {
                    continue;
                }
                // Counted from the due time and not from now, so waiting does not shift the
                // schedule: a kill due at 720 s that starts at 780 s is next due at 1920 s.
                fault.next += std::chrono::seconds(fault.every);
                note(fault.name + ": " + fault.begin());
                // A fault without an end is over when begin returns and is not marked as on.
                if (fault.end) {
                    fault.on = true;
                    // Reads the clock again because begin itself may have taken time, which would
                    // otherwise shorten the fault.
                    fault.endsAt = Clock::now() + std::chrono::seconds(fault.lasting);
                }
            }
        }
        if (now >= nextCheck) {
            nextCheck += std::chrono::seconds(kBrowserCheckSeconds);
            const std::size_t browsers = ProbeBrowsers(program.Folder()).mains.size();
            ++record.browserChecks;
            record.maxBrowsersSeen = std::max(record.maxBrowsersSeen, static_cast<int>(browsers));
            if (browsers > 1) {
                ++record.checksWithTwoBrowsers;
            }
            // A scheduled kill restarts the program within its own begin, before this line is
            // reached, so after a successful restart it is not counted as a death of the program's
            // own.
            if (!program.Running()) {
                ++record.programDeaths;
                note("the program ended by itself; started again");
                program.Start();
            }
        }
        if (now >= nextSample) {
            nextSample += std::chrono::seconds(options.sampleEvery);
            record.samples.push_back(TakeSample(MinutesSince(start), program, world));
            PrintSample(record.samples.back());
        }
    }
    // An interrupted run, or a fault that outlasts the quiet end, leaves the loop with faults
    // still on. They are ended here so that the last sample and the stuck-row looks do not run
    // with a full disk or failing APIs.
    for (Fault& fault : faults) {
        if (fault.on) {
            note(fault.end());
        }
    }
    // Taken whatever the sampling schedule says, so even a run shorter than one interval has a
    // sample to judge.
    record.samples.push_back(TakeSample(MinutesSince(start), program, world));
    PrintSample(record.samples.back());

    // Rows in 下载中 with nobody downloading them: three looks five seconds apart.
    for (int look = 0; look < 3; ++look) {
        const std::optional<app::StatusSnapshot> status =
            app::ParseStatusSnapshot(ReadText(app::StatusSnapshotPath(program.Folder())));
        const int downloaders = CountDownloaders(program.Folder());
        // Three rows marked as downloading with one downloader running make this look count; equal
        // numbers do not. A look without a readable status does not count either, and so clears
        // the suspicion in the end.
        if (status && status->counts.downloading > downloaders) {
            ++record.stuckChecks;
            record.stuckDetail = std::to_string(status->counts.downloading) + " rows 下载中, " +
                                 std::to_string(downloaders) + " downloaders running";
        }
        if (look < 2) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
    }
    // Only rows that stay without a downloader through all three looks are stuck.
    if (record.stuckChecks < 3) {
        record.stuckChecks = 0;
    }

    // Taken before the stop, and used below as the moment of the ledger, so that videos published
    // during the shutdown are not expected of the program.
    record.endWall = static_cast<std::int64_t>(std::time(nullptr));
    record.minutes = MinutesSince(start);
    // An empty result means that the program had not ended within the 15 seconds allowed.
    record.stopStatus = program.Stop(15, record.stopSeconds);
    note("SIGTERM: " + (record.stopStatus ? "exit " + std::to_string(*record.stopStatus)
                                          : std::string("no end within 15 s")));
    // Gives the processes that the program started a moment to end by themselves before they are
    // called orphans.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Whatever still names the folder is recorded first and then killed, so that it cannot go on
    // writing while the leftovers and saved files are examined.
    for (const pid_t pid : ProcessesNaming(program.Folder())) {
        record.orphansAfterStop.push_back(pid);
        std::string line = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
        for (char& c : line) {
            c = c == '\0' ? ' ' : c;
        }
        record.orphanDetail += (record.orphanDetail.empty() ? "" : "; ") + std::to_string(pid) +
                               " " + line.substr(0, 120);
        ::kill(pid, SIGKILL);
    }
    record.leftoversAfterStop = ProbeFolders(program.Folder(), program.SaveFolder()).leftovers;

    // What was saved, by its bytes.
    record.ledger = world.Ledger(record.endWall);
    // Files are recognised by content, not by name: each published id has computable bytes, and
    // their hash leads back to the id.
    std::map<std::uint64_t, std::string> idByHash;
    for (const PublishedVideo& video : record.ledger) {
        idByHash[world.Media().ExpectedHash(video.id)] = video.id;
    }
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(program.SaveFolder(), error), stop;
         !error && it != stop; it.increment(error)) {
        if (!it->is_regular_file() || it->path().extension() != ".mp4") {
            continue;
        }
        SavedFile file;
        file.path = it->path().string();
        std::uint64_t hash = 0;
        // A file that cannot be hashed, or whose hash belongs to no published video, as with a
        // truncated one, is still recorded, with an empty id. Two copies of one video become two
        // records with the same id.
        if (HashFile(file.path, hash, file.size)) {
            const auto found = idByHash.find(hash);
            file.id = found == idByHash.end() ? std::string() : found->second;
        }
        record.saved.push_back(std::move(file));
    }
    const std::string log = program.AllOutput();
    for (const PublishedVideo& video : record.ledger) {
        const std::string id = video.id;
        // A task file or a done marker shows that the program had taken the video up, whether or
        // not it was ever saved.
        if (std::filesystem::exists(program.Folder() / "data" / "dai" / (id + ".json")) ||
            std::filesystem::exists(program.Folder() / "data" / "old" / (id + ".vesko"))) {
            record.queued[id] = true;
        }
        if (std::string line = FailureLine(log, video.title); !line.empty()) {
            record.failureLines[id] = std::move(line);
        }
    }
    record.mediaAtEnd = world.Media().Counts();
    // Must come after the hashing above, since the saved files vanish with the mount, and before
    // the removal below, since a mounted folder cannot be removed.
    mount.reset();

    const Verdict verdict = Judge(record);
    PrintVerdict(verdict);
    if (!options.json.empty()) {
        std::ofstream(options.json) << verdict.json;
        std::printf("JSON: %s\n", options.json.c_str());
    }
    // A failed run keeps its folder (the log, the task files) for a look.
    if (options.keep || !verdict.AllPass()) {
        std::printf("program folder kept: %s\n", program.Folder().c_str());
    } else {
        // With the error code passed in, a failed removal does not throw and leaves the exit
        // status to the verdict.
        std::filesystem::remove_all(program.Folder(), error);
    }
    return verdict.AllPass() ? 0 : 1;
}
