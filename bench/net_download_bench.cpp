// Downloads over loopback, measured against their limits and against other clients.
//
//  1. Every connection capped at a rate C, a 200 MiB file: MultipartDownloader with 3
//     threads against the physical limit 3C, aria2c -x3 -s3 -k1M, and curl -o (one stream).
//  2. No cap, a 512 MiB file: MultipartDownloader with 3 threads against curl -o, wall time
//     and the downloading process's peak resident memory.
//  3. 1,000 small GETs through HttpRequest, against curl started once per request and one
//     curl process fetching all of them.
//
// The server (tests/support/throttled_server.h) runs on threads of this process; every client runs
// as a child process, so its wall time and peak memory are its own. MultipartDownloader's
// child is this program started as "fetch <url> <target> <threads>". Files go below /tmp
// and are removed again. "serve <folder> <cap in MiB/s, 0 for none>" runs the server alone
// until stdin ends.
//
//   net_download_bench [--rounds R] [--rate-mib C] [--throttled-mib N] [--open-mib N] [--gets N]

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

#include "bench/child_run.h"
#include "bench/download_comparison.h"
#include "tests/support/throttled_server.h"
#include "net/curl_global.h"
#include "net/http_request.h"
#include "net/multipart_downloader.h"

namespace {

using corvane::bench::kMiB;
using corvane::bench::Run;
using corvane::bench::RunResult;
using corvane::test_support::ThrottledServer;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------
// "fetch": one MultipartDownloader job, the exit status telling how it ended.

int Fetch(const std::string& url, const std::string& target, int threads) {
    corvane::net::CurlGlobal curl;
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> finalState;
    const int job = corvane::net::MultipartDownloader().StartDownload(
        url, target, threads, [&](int, int state, std::int64_t, std::int64_t) {
            if (state != 1) {
                std::lock_guard lock(mutex);
                finalState = state;
                ended.notify_all();
            }
        });
    if (job < 0) {
        return 2;
    }
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return finalState.has_value(); });
    return *finalState == 0 ? 0 : 1;
}

struct Options {
    corvane::bench::DownloadOptions downloads;
    int gets = 1000;
};

int Drive(const std::string& self, const Options& options) {
    const corvane::bench::DownloadFolder folder("corvane-net-bench");
    if (!folder.Ok()) {
        return 1;
    }
    corvane::net::CurlGlobal curl;
    int failures = 0;
    {
        ThrottledServer server(folder.Served(), 0);
        if (!server.Start()) {
            std::fprintf(stderr, "server did not start\n");
            return 1;
        }

        // 1. Every connection capped at C, and 2. no cap.
        failures += corvane::bench::CompareDownloads(
            server, folder, options.downloads,
            {"MultipartDownloader, 3 threads", "MultipartDownloader",
             [&self](const std::string& url, const std::filesystem::path& target) {
                 return std::vector<std::string>{self, "fetch", url, target.string(), "3"};
             }});

        // 3. Small GETs.
        std::printf("\n%d small GETs\n", options.gets);
        const std::string small = server.Url("small");
        auto start = Clock::now();
        int good = 0;
        for (int i = 0; i < options.gets; ++i) {
            corvane::net::HttpRequestArgs args;
            args.url = small;
            good += corvane::net::HttpRequest(args) == "hello, world\n" ? 1 : 0;
        }
        const double ownSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        failures += good == options.gets ? 0 : 1;
        std::printf("  %-34s %8.0f requests/s (%d/%d answered)\n", "HttpRequest",
                    options.gets / ownSeconds, good, options.gets);
        start = Clock::now();
        for (int i = 0; i < options.gets; ++i) {
            failures +=
                Run({"curl", "-s", "-f", "--noproxy", "*", "-o", "/dev/null", small}).ok ? 0 : 1;
        }
        const double loopSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("  %-34s %8.0f requests/s\n", "curl started per request",
                    options.gets / loopSeconds);
        const auto config = folder.Dir() / "urls.txt";
        {
            std::ofstream out(config);
            for (int i = 0; i < options.gets; ++i) {
                out << "url = \"" << small << "\"\noutput = \"/dev/null\"\n";
            }
        }
        const RunResult batch = Run({"curl", "-s", "-f", "--noproxy", "*", "-K", config.string()});
        failures += batch.ok ? 0 : 1;
        std::printf("  %-34s %8.0f requests/s (one connection reused)\n",
                    "one curl process, all URLs", options.gets / batch.seconds);
        std::printf("  HttpRequest / curl-per-request: %.1fx\n", loopSeconds / ownSeconds);
    }
    return corvane::bench::ExitStatus(failures);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 5 && args[1] == "fetch") {
        return Fetch(args[2], args[3], std::atoi(args[4].c_str()));
    }
    if (args.size() == 4 && args[1] == "serve") {
        // By hand: serves the files of a folder until stdin ends.
        ::signal(SIGPIPE, SIG_IGN);
        ThrottledServer server(args[2],
                               static_cast<std::int64_t>(std::atof(args[3].c_str()) * kMiB));
        if (!server.Start()) {
            return 1;
        }
        std::printf("%s\n", server.Url("").c_str());
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    Options options;
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--gets") {
            options.gets = std::atoi(args[i + 1].c_str());
        } else {
            corvane::bench::ReadDownloadOption(args[i], args[i + 1], options.downloads);
        }
    }
    // Clients hang up mid-body (the size request does on purpose); that must not end the server.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return Drive(self, options);
}
