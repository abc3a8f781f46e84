// A queue of videos through the download engine against the same downloads without the
// engine's waits:
//
//  1. the engine: 12 task rows, 编辑框_同时下载数量 = 3, 按钮_下载 pressed, timed until every
//     row reads "完成" — the address lookup at a local article API, the cover from a local
//     image host and bin/youtube.exe (the real tool of this build) against a local media
//     host that caps every connection at 1 MB/s;
//  2. the same work by hand: three threads, each looking up the address, fetching the
//     cover, running the tool and moving the file, one video after the other;
//  3. aria2c -j3 (-x3 -s3 -k1M, as the tool splits a file) over the 12 media addresses.
//
// Rounds are interleaved so a busy spell of the shared machine hits all three alike; the
// medians and their ratios are printed.
//
//   queue_throughput_bench [--rounds R] [--videos N] [--mib M] [--limit L] [--rate B]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "bench/child_run.h"
#include "bench/engine_bench_site.h"
#include "form/app_context.h"
#include "net/curl_global.h"
#include "net/inet_http_request.h"
#include "net/play_address.h"
#include "tasks/download_engine.h"
#include "tasks/downloader_process.h"
#include "tasks/file_moves.h"
#include "tasks/task_store.h"
#include "tests/support/recording_ui_services.h"
#include "util/atomic_file.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;
using bench::EngineBenchSite;
using bench::VideoId;

// The one set of options drives all three contestants: limit becomes the engine's edit box, the
// number of threads by hand and aria2c's -j, so changing it keeps the comparison even. The rate is
// in bytes per second for each connection, not for each video.
struct Options {
    int rounds = 3;
    int videos = 12;
    std::int64_t bytes = 3 * 1048576;
    int limit = 3;
    std::int64_t rate = 1'000'000;
};

// Every video saved whole in the save folder.
bool AllSaved(const std::filesystem::path& down, const Options& options) {
    // Only the exact size is compared, not the content. The error_code overload makes a missing
    // file a plain false instead of an exception, and each contestant has to save under this same
    // title for its round to count.
    for (int i = 0; i < options.videos; ++i) {
        std::error_code error;
        const auto size = std::filesystem::file_size(down / ("视频" + VideoId(i) + ".mp4"), error);
        if (error || static_cast<std::int64_t>(size) != options.bytes) {
            return false;
        }
    }
    return true;
}

// Returns the seconds from the click to the last finished row, or -1 when a saved file is missing
// or has the wrong size.
double ByEngine(const std::filesystem::path& run, const EngineBenchSite& site,
                const Options& options) {
    form::RecordingUiServices ui;
    form::AppContext context(run, site.Config(), ui);
    tasks::DownloadEngine engine(context, nullptr);
    engine.RegisterCommands();
    // The store is built on the engine's Admission(), so the engine has to be declared first; it
    // is then also destroyed after the store.
    tasks::TaskStore store(context, engine.Admission());
    form::FormModel& form = context.Form();
    form.SetText("编辑框_保存目录", (run / "down").string());
    form.SetText("编辑框_同时下载数量", std::to_string(options.limit));
    // The rows are queued before the clock starts, so adding them costs the engine nothing in the
    // figure.
    for (int i = 0; i < options.videos; ++i) {
        store.AddTask({"视频" + VideoId(i), "v0" + VideoId(i), site.Cover(i), VideoId(i), ""});
    }
    const Clock::time_point start = Clock::now();
    form.Click("按钮_下载");
    const auto allDone = [&] {
        for (int i = 0; i < options.videos; ++i) {
            if (form.Cell("超级列表框1", static_cast<std::size_t>(i), 5) != "完成") {
                return false;
            }
        }
        return true;
    };
    while (!allDone()) {
        // Polling every 2 ms can add about that much to the measured time, little against runs
        // lasting seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The second click ends the run once the time is taken. Waiting for Idle keeps the shutdown
    // out of the figure and lets it finish before the engine, context and ui leave scope.
    form.Click("按钮_下载");
    while (!engine.Idle()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return AllSaved(run / "down", options) ? seconds : -1;
}

double ByHand(const std::filesystem::path& run, const EngineBenchSite& site,
              const Options& options) {
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < options.limit; ++t) {
        threads.emplace_back([&] {
            // The shared counter hands each index to exactly one thread. With 12 videos and 3
            // threads they begin at 0, 1 and 2, whoever is free first takes 3, and each leaves on
            // drawing 12 or more, so the counter ends at 15.
            for (int i = next++; i < options.videos; i = next++) {
                const std::string address =
                    net::ResolvePlayStreams(VideoId(i), {site.ApiHost(), bench::kApiToken})
                        .streams.video;
                if (address.empty()) {
                    // The round is marked failed, but the loop goes on to its next index, so the
                    // remaining videos are still tried.
                    ok = false;
                    continue;
                }
                net::InetHttpRequestArgs cover;
                cover.url = site.Cover(i);
                // The cover is part of the timed work, but its outcome does not touch ok; success
                // is judged by the videos alone.
                util::WriteFileAtomically(run / "down" / ("视频" + VideoId(i) + ".jpg"),
                                          net::InetHttpRequest(cover));
                // The video id keeps the output names of threads working side by side in bin
                // apart; the title is given only by the move.
                const std::string output = VideoId(i) + ".mp4";
                tasks::DownloaderProcess tool;
                std::string problem;
                // The order of the tests matters: Wait is reached only after a successful Start,
                // and the move only after the tool has succeeded.
                if (!tool.Start(run / "bin" / "youtube.exe", {address, "-o", output}, run / "bin",
                                problem) ||
                    !tool.Wait().Succeeded() ||
                    !tasks::MoveToFreeName(run / "bin" / output,
                                           run / "down" / ("视频" + VideoId(i) + ".mp4"))) {
                    ok = false;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok && AllSaved(run / "down", options) ? seconds : -1;
}

double ByAria2(const std::filesystem::path& run, const EngineBenchSite& site,
               const Options& options) {
    const std::filesystem::path list = run / "list.txt";
    {
        // The inner scope closes the stream, and so flushes the list, before aria2c reads it. The
        // indented out= line is an option of the address above it.
        std::ofstream out(list);
        for (int i = 0; i < options.videos; ++i) {
            out << site.MediaUrl(i) << "\n  out=视频" << VideoId(i) << ".mp4\n";
        }
    }
    // Without -x3 and -k1M, aria2c would use one connection per server and leave small files
    // unsplit. Renaming is off so that files keep the names AllSaved looks for.
    const bench::RunResult result =
        bench::Run({"aria2c", "-j" + std::to_string(options.limit), "-x3", "-s3", "-k1M", "-q",
                    "--allow-overwrite=true", "--auto-file-renaming=false", "-d",
                    (run / "down").string(), "-i", list.string()},
                   run);
    return result.ok && AllSaved(run / "down", options) ? result.seconds : -1;
}

// Takes a copy, so the caller's order survives. The list must not be empty; for an even count the
// upper middle is returned, such as the third smallest of four.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::vector<std::string> args(argv, argv + argc);
    // Arguments are read in pairs: a last flag without a value is ignored, and an unknown flag is
    // skipped along with its value.
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        const std::string& value = args[i + 1];
        if (args[i] == "--rounds") {
            // Text that is no number reads as 0 and is raised to 1, so Median has at least one
            // value.
            options.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (args[i] == "--videos") {
            options.videos = std::max(1, std::atoi(value.c_str()));
        } else if (args[i] == "--mib") {
            // Fractions are allowed: 0.5 gives 524288 bytes.
            options.bytes = static_cast<std::int64_t>(std::atof(value.c_str()) * 1048576);
        } else if (args[i] == "--limit") {
            options.limit = std::max(1, std::atoi(value.c_str()));
        } else if (args[i] == "--rate") {
            options.rate = std::atoll(value.c_str());
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    net::CurlGlobal curl;
    const std::unique_ptr<EngineBenchSite> site =
        EngineBenchSite::Open({"queue-bench", options.videos, options.bytes, options.rate});
    if (!site) {
        return 1;
    }

    std::printf(
        "%d videos of %.2f MiB, %d at a time, every connection capped at %lld B/s; "
        "median of %d rounds\n",
        options.videos, static_cast<double>(options.bytes) / 1048576, options.limit,
        static_cast<long long>(options.rate), options.rounds);
    const char* names[] = {"engine (按钮_下载)", "by hand, no waits", "aria2c -j3 -x3 -s3 -k1M"};
    std::vector<double> times[3];
    int failures = 0;
    for (int round = 0; round < options.rounds; ++round) {
        // A braced list is evaluated from left to right, so the three runs follow one another and
        // never compete for the machine.
        const double results[] = {
            ByEngine(site->FreshRun("engine"), *site, options),
            ByHand(site->FreshRun("hand"), *site, options),
            ByAria2(site->FreshRun("aria2"), *site, options),
        };
        for (int i = 0; i < 3; ++i) {
            std::printf("  round %d  %-26s %7.3f s%s\n", round + 1, names[i], results[i],
                        results[i] < 0 ? "  FAILED" : "");
            failures += results[i] < 0 ? 1 : 0;
            times[i].push_back(results[i]);
        }
    }
    const double engine = Median(times[0]);
    const double hand = Median(times[1]);
    const double aria2 = Median(times[2]);
    // The bound counts transfer alone, at three connections per video. By default 3145728 * 12 /
    // (3 * 1000000 * 3) gives about 4.19 s.
    const double ideal = static_cast<double>(options.bytes) * options.videos /
                         (3.0 * static_cast<double>(options.rate) * options.limit);
    std::printf(
        "medians: engine %.3f s, by hand %.3f s, aria2c %.3f s (every connection busy: "
        "%.3f s)\n",
        engine, hand, aria2, ideal);
    // A ratio above 1 means the engine was slower.
    std::printf("engine / by hand = %.3f, engine / aria2c = %.3f\n", engine / hand, engine / aria2);
    // The exit code reports failed runs only, not how the ratios turned out.
    return failures == 0 ? 0 : 1;
}
