// The downloader tool (bin/youtube.exe) on loopback, against its limits and other clients.
//
//  1. Every connection capped at a rate C, a 200 MiB file: youtube.exe (3 parallel ranges)
//     against the physical limit 3C, aria2c -x3 -s3 -k1M, and curl -o (one stream).
//  2. No cap, a 512 MiB file: youtube.exe against curl -o, wall time and peak memory.
//
// The server is net_download_bench's loopback file server ("net_download_bench serve"), run
// as a child process; every client runs as a child too, so its wall time and peak memory
// are its own. Files go below /tmp and are removed again.
//
//   downloader_tool_bench [--rounds R] [--rate-mib C] [--throttled-mib N] [--open-mib N]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kMiB = 1048576;

struct RunResult {
    bool ok = false;
    double seconds = 0;
    long maxRssKiB = 0;
};

std::vector<char*> Argv(std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    return args;
}

// Starts `argv` in `folder` with a bare environment (no proxy settings leak in), output
// discarded, and waits for it.
RunResult Run(std::vector<std::string> argv, const std::filesystem::path& folder) {
    std::vector<char*> args = Argv(argv);
    char path[] = "PATH=/usr/bin:/bin";
    char* environment[] = {path, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const auto start = Clock::now();
    pid_t child = 0;
    const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return {};
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
        return {};
    }
    RunResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.maxRssKiB = usage.ru_maxrss;
    return result;
}

// net_download_bench's file server in a child process, until this object goes away.
class ServerProcess {
public:
    ServerProcess(const std::string& program, const std::filesystem::path& folder, double capMiB) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        std::vector<std::string> argv = {program, "serve", folder.string(), std::to_string(capMiB)};
        std::vector<char*> args = Argv(argv);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        stdin_ = input[1];
        char line[256] = {};
        std::size_t used = 0;
        while (used + 1 < sizeof line && ::read(output[0], line + used, 1) == 1 &&
               line[used] != '\n') {
            ++used;
        }
        ::close(output[0]);
        base_ = std::string(line, used);  // "http://127.0.0.1:<port>/"
    }
    ~ServerProcess() {
        if (stdin_ >= 0) {
            ::close(stdin_);  // the server ends when its input does
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Ok() const { return pid_ > 0 && base_.starts_with("http://"); }
    std::string Url(const std::string& name) const { return base_ + name; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string base_;
};

void MakeFile(const std::filesystem::path& path, std::int64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(kMiB / 8);
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    for (std::int64_t written = 0; written < size; written += kMiB) {
        for (std::uint64_t& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(kMiB, size - written)));
    }
}

bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::file_size(a, error) != std::filesystem::file_size(b, error) || error) {
        return false;
    }
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> x(kMiB);
    std::vector<char> y(kMiB);
    while (first && second) {
        first.read(x.data(), kMiB);
        second.read(y.data(), kMiB);
        if (first.gcount() != second.gcount() ||
            std::memcmp(x.data(), y.data(), static_cast<size_t>(first.gcount())) != 0) {
            return false;
        }
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Client {
    const char* name;
    std::vector<std::string> argv;
};

struct Options {
    int rounds = 3;
    double rateMiB = 20;
    std::int64_t throttledMiB = 200;
    std::int64_t openMiB = 512;
};

// Runs each client `rounds` times, interleaved so a busy spell of the machine hits all
// alike, checks every copy, and prints the median wall time and the largest peak memory.
std::vector<double> Compare(const std::filesystem::path& source, const std::filesystem::path& dir,
                            std::int64_t bytes, const std::vector<Client>& clients, int rounds,
                            int& failures) {
    const auto target = dir / "got.bin";
    std::vector<std::vector<double>> times(clients.size());
    std::vector<long> rss(clients.size(), 0);
    std::vector<bool> ok(clients.size(), true);
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < clients.size(); ++i) {
            const RunResult result = Run(clients[i].argv, dir);
            const bool good = result.ok && SameContent(source, target);
            failures += good ? 0 : 1;
            ok[i] = ok[i] && good;
            std::filesystem::remove(target);
            times[i].push_back(result.seconds);
            rss[i] = std::max(rss[i], result.maxRssKiB);
        }
    }
    std::vector<double> medians;
    for (size_t i = 0; i < clients.size(); ++i) {
        medians.push_back(Median(times[i]));
        std::printf("  %-30s %7.3f s  %8.1f MiB/s  max RSS %7.1f MiB  %s\n", clients[i].name,
                    medians.back(), static_cast<double>(bytes) / kMiB / medians.back(),
                    rss[i] / 1024.0, ok[i] ? "ok" : "FAILED");
    }
    return medians;
}

int Drive(const std::filesystem::path& benchFolder, const Options& options) {
    const std::string tool = (benchFolder.parent_path() / "bin" / "youtube.exe").string();
    const std::string server = (benchFolder / "net_download_bench").string();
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
        const std::int64_t throttledBytes = options.throttledMiB * kMiB;
        MakeFile(served / "throttled.bin", throttledBytes);
        ServerProcess capped(server, served, options.rateMiB);
        if (!capped.Ok()) {
            std::fprintf(stderr, "the file server (%s serve) did not start\n", server.c_str());
            return 1;
        }
        const std::string url = capped.Url("throttled.bin");
        std::printf(
            "Per-connection cap C = %.1f MiB/s, %lld MiB file, median of %d runs; 3C = %.1f "
            "MiB/s\n",
            options.rateMiB, static_cast<long long>(options.throttledMiB), options.rounds,
            3 * options.rateMiB);
        const auto medians =
            Compare(served / "throttled.bin", dir, throttledBytes,
                    {{"youtube.exe (3 ranges)", {tool, url, "-o", "got.bin"}},
                     {"aria2c -x3 -s3 -k1M",
                      {"aria2c", "-x3", "-s3", "-k1M", "-q", "--allow-overwrite=true",
                       "--auto-file-renaming=false", "-d", dir.string(), "-o", "got.bin", url}},
                     {"curl -o (one stream)",
                      {"curl", "-s", "-S", "-f", "--noproxy", "*", "-o", "got.bin", url}}},
                    options.rounds, failures);
        const double ideal = static_cast<double>(throttledBytes) / (3.0 * options.rateMiB * kMiB);
        std::printf("  %-30s %7.3f s\n", "physical limit 3C", ideal);
        std::printf("  youtube.exe reaches %.3f of 3C (aria2c %.3f of 3C, curl %.3f of C)\n",
                    ideal / medians[0], ideal / medians[1], ideal * 3 / medians[2]);
        std::filesystem::remove(served / "throttled.bin");
    }
    {
        const std::int64_t openBytes = options.openMiB * kMiB;
        MakeFile(served / "open.bin", openBytes);
        ServerProcess open(server, served, 0);
        if (!open.Ok()) {
            return 1;
        }
        const std::string url = open.Url("open.bin");
        std::printf("\nNo cap, %lld MiB file, median of %d runs\n",
                    static_cast<long long>(options.openMiB), options.rounds);
        const auto medians = Compare(
            served / "open.bin", dir, openBytes,
            {{"youtube.exe (3 ranges)", {tool, url, "-o", "got.bin"}},
             {"curl -o", {"curl", "-s", "-S", "-f", "--noproxy", "*", "-o", "got.bin", url}}},
            options.rounds, failures);
        std::printf("  youtube.exe / curl wall time: %.3f\n", medians[0] / medians[1]);
    }
    std::filesystem::remove_all(dir);
    if (failures != 0) {
        std::printf("\n%d run(s) FAILED\n", failures);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::vector<std::string> args(argv, argv + argc);
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rate-mib") {
            options.rateMiB = std::atof(args[i + 1].c_str());
        } else if (args[i] == "--throttled-mib") {
            options.throttledMiB = std::atoll(args[i + 1].c_str());
        } else if (args[i] == "--open-mib") {
            options.openMiB = std::atoll(args[i + 1].c_str());
        } else if (args[i] == "--rounds") {
            options.rounds = std::max(1, std::atoi(args[i + 1].c_str()));
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    return Drive(std::filesystem::read_symlink("/proc/self/exe").parent_path(), options);
}
