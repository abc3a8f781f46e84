// The downloader tool (bin/youtube.exe) on loopback, against its limits and other clients.
//
//  1. Every connection capped at a rate C, a 200 MiB file: youtube.exe (3 parallel ranges)
//     against the physical limit 3C, aria2c -x3 -s3 -k1M, and curl -o (one stream).
//  2. No cap, a 512 MiB file: youtube.exe against curl -o, wall time and peak memory.
//
// The server is the download benches' loopback file server (bench/throttled_server.h) on
// threads of this process; every client runs as a child process, so its wall time and peak
// memory are its own. Files go below /tmp and are removed again.
//
//   downloader_tool_bench [--rounds R] [--rate-mib C] [--throttled-mib N] [--open-mib N]

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <stdlib.h>

#include "bench/download_comparison.h"
#include "bench/throttled_server.h"

namespace {

int Drive(const std::filesystem::path& benchFolder,
          const corvane::bench::DownloadOptions& options) {
    const std::string tool = (benchFolder.parent_path() / "bin" / "youtube.exe").string();
    char pattern[] = "/tmp/corvane-tool-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const std::filesystem::path served = dir / "served";
    std::filesystem::create_directory(served);
    int failures = 0;
    {
        corvane::bench::ThrottledServer server(served, 0);
        if (!server.Start()) {
            std::fprintf(stderr, "the file server did not start\n");
            return 1;
        }
        // The tool writes the name given with -o into the folder it runs in.
        failures += corvane::bench::CompareDownloads(
            server, served, dir, options,
            {"youtube.exe (3 ranges)", "youtube.exe",
             [&tool](const std::string& url, const std::filesystem::path& target) {
                 return std::vector<std::string>{tool, url, "-o", target.filename().string()};
             }});
    }
    std::filesystem::remove_all(dir);
    if (failures != 0) {
        std::printf("\n%d run(s) FAILED\n", failures);
    }
    return failures == 0 ? 0 : 1;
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
