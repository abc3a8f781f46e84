// The downloader tool (bin/youtube.exe) on loopback, against its limits and other clients.
//
//  1. Every connection capped at a rate C, a 200 MiB file: youtube.exe (3 parallel ranges)
//     against the physical limit 3C, aria2c -x3 -s3 -k1M, and curl -o (one stream).
//  2. No cap, a 512 MiB file: youtube.exe against curl -o, wall time and peak memory.
//
// A short video's download, where the fixed cost of one download shows (the probe, the
// connections, the record, the final sync), is case 1 alone with a small file:
//   downloader_tool_bench --rounds 7 --rate-mib 1 --throttled-mib 3
//                         --throttled-extra-bytes 589 --open-mib 0
//
// The server is the download benches' loopback file server (tests/support/throttled_server.h) on
// threads of this process; every client runs as a child process, so its wall time and peak
// memory are its own. Files go below /tmp and are removed again.
//
//   downloader_tool_bench [--rounds R] [--rate-mib C] [--throttled-mib N]
//                         [--throttled-extra-bytes B] [--open-mib N (0: no case 2)]

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>

#include "bench/download_comparison.h"
#include "tests/support/throttled_server.h"

namespace {

int Drive(const std::filesystem::path& benchFolder,
          const corvane::bench::DownloadOptions& options) {
    const std::string tool = (benchFolder.parent_path() / "bin" / "youtube.exe").string();
    const corvane::bench::DownloadFolder folder("corvane-tool-bench");
    if (!folder.Ok()) {
        return 1;
    }
    corvane::test_support::ThrottledServer server(folder.Served(), 0);
    if (!server.Start()) {
        std::fprintf(stderr, "the file server did not start\n");
        return 1;
    }
    // The tool writes the name given with -o into the folder it runs in.
    return corvane::bench::ExitStatus(corvane::bench::CompareDownloads(
        server, folder, options,
        {"youtube.exe (3 ranges)", "youtube.exe",
         [&tool](const std::string& url, const std::filesystem::path& target) {
             return std::vector<std::string>{tool, url, "-o", target.filename().string()};
         }}));
}

}  // namespace

int main(int argc, char** argv) {
    corvane::bench::DownloadOptions options;
    const std::vector<std::string> args(argv, argv + argc);
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        corvane::bench::ReadDownloadOption(args[i], args[i + 1], options);
    }
    // Clients hang up mid-body; that must not end the server.
    ::signal(SIGPIPE, SIG_IGN);
    return Drive(std::filesystem::read_symlink("/proc/self/exe").parent_path(), options);
}
