// The command-line downloader the download workers start once per video:
//   youtube.exe ADDRESS -o FILE [--ca-bundle PEM] [--connections N] [--min-speed BYTES]
//               [--min-speed-time SECONDS] [--referer URL] [--max-tries N]
// Exit status 0 when FILE is complete; 3 when another downloader is writing FILE; otherwise
// 1 (or 2 for a wrong command line) with one line on stderr. SIGTERM or SIGINT stops it with
// the part file and its record kept for the next run ("stopped").
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "net/curl_global.h"
#include "net/tls_trust.h"
#include "tools/youtube/command_line.h"
#include "tools/youtube/file_download.h"
#include "tools/youtube/output_lock.h"
#include "tools/youtube/progress_printer.h"
#include "tools/youtube/stop_signal.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kBusy = 3;
// How long a stopped download may take to write its record before the process just ends.
constexpr std::chrono::milliseconds kStopBound{1500};

int Fail(int status, const std::string& reason) {
    std::fprintf(stderr, "youtube.exe: %s\n", reason.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The worker that started us may stop reading our output; a write must then fail, not
    // end the download.
    std::signal(SIGPIPE, SIG_IGN);
    using namespace corvane;
    const downloader::ParsedCommandLine parsed =
        downloader::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.line) {
        return Fail(kUsage, parsed.problem +
                                " (usage: youtube.exe ADDRESS -o FILE [--ca-bundle PEM] "
                                "[--connections N] [--min-speed BYTES] "
                                "[--min-speed-time SECONDS] [--referer URL] [--max-tries N])");
    }
    // Two downloaders on one output would write one part file together.
    const downloader::OutputLock lock(parsed.line->output);
    switch (lock.Result()) {
        case util::FileLock::Outcome::kHeld:
            break;
        case util::FileLock::Outcome::kHeldElsewhere:
            return Fail(kBusy, "another download of this file is running");
        case util::FileLock::Outcome::kFailed:
            return Fail(
                kFailed,
                "cannot lock " + downloader::OutputLock::LockPathOf(parsed.line->output).string());
    }
    // Made before any thread of the download, so that the stop signals are taken by its
    // watch alone.
    const downloader::StopSignal stop(downloader::OutputLock::LockPathOf(parsed.line->output),
                                      kStopBound);
    net::CurlGlobal curl;
    if (!curl.Ok()) {
        return Fail(kFailed, "cannot initialise libcurl");
    }
    if (!parsed.line->caBundle.empty() && !net::SetTrustedCaBundle(parsed.line->caBundle)) {
        return Fail(kFailed, "cannot read the CA bundle " + parsed.line->caBundle.string());
    }
    downloader::ProgressPrinter progress(stdout);
    const std::string failure = downloader::DownloadFile(*parsed.line, progress);
    if (!failure.empty()) {
        const std::string cause = downloader::StopSignal::Cause();
        return Fail(kFailed, cause.empty() ? failure : failure + " (" + cause + ")");
    }
    return 0;
}
