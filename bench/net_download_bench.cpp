// Downloads over loopback, measured against their limits and against other clients.
//
//  1. Every connection capped at a rate C, a 200 MiB file: MultipartDownloader with 3
//     threads against the physical limit 3C, aria2c -x3 -s3 -k1M, and curl -o (one stream).
//  2. No cap, a 512 MiB file: MultipartDownloader with 3 threads against curl -o, wall time
//     and the downloading process's peak resident memory.
//  3. 1,000 small GETs through HttpRequest, against curl started once per request and one
//     curl process fetching all of them.
//
// The server runs on threads of this process; every client runs as a child process, so
// its wall time and peak memory are its own. MultipartDownloader's child is this program
// started as "fetch <url> <target> <threads>". Files go below /tmp and are removed again.
// "serve <folder> <cap in MiB/s, 0 for none>" runs the server alone until stdin ends.
//
//   net_download_bench [--rounds R] [--rate-mib C] [--throttled-mib N] [--open-mib N] [--gets N]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "net/curl_global.h"
#include "net/http_request.h"
#include "net/multipart_downloader.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kMiB = 1048576;
constexpr auto kCredit = std::chrono::milliseconds(20);

// ---------------------------------------------------------------------------------------
// The loopback server: GET and HEAD of files by name, byte ranges, keep-alive, and an
// optional cap on the rate of every connection.

class BenchServer {
public:
    BenchServer(std::filesystem::path folder, std::int64_t bytesPerSecond)
        : folder_(std::move(folder)), rate_(bytesPerSecond) {}

    ~BenchServer() {
        stopping_ = true;
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        {
            std::lock_guard lock(mutex_);
            for (int socket : open_) {
                ::shutdown(socket, SHUT_RDWR);
            }
        }
        for (std::thread& connection : connections_) {
            connection.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }

    bool Start() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 128) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return false;
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
        return true;
    }

    void SetRate(std::int64_t bytesPerSecond) { rate_ = bytesPerSecond; }
    std::string Url(std::string_view name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(name);
    }

private:
    void Accept() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) {
                continue;
            }
            // As production servers do: otherwise the first chunk after the small header
            // write waits for the client's delayed ACK, a stall at the start of every response.
            const int one = 1;
            ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard lock(mutex_);
            open_.insert(socket);
            connections_.emplace_back([this, socket] { Serve(socket); });
        }
    }

    static std::string HeaderValue(std::string_view head, std::string_view name) {
        size_t at = 0;
        while ((at = head.find("\r\n", at)) != std::string_view::npos) {
            at += 2;
            const size_t end = head.find("\r\n", at);
            const std::string_view line = head.substr(at, end - at);
            const size_t colon = line.find(':');
            if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
                std::string_view value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') {
                    value.remove_prefix(1);
                }
                return std::string(value);
            }
        }
        return {};
    }

    bool SendAll(int socket, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // Sends [offset, offset + length) of the file. With a cap, each chunk is paid for after
    // it went out, and at most kCredit of idle time (or of late wake-ups) is made up later,
    // so a connection never gets ahead of C × (its lifetime + kCredit) plus one chunk,
    // across all the responses it carries.
    bool SendBody(int socket, int file, std::int64_t offset, std::int64_t length,
                  Clock::time_point& nextSend) {
        const std::int64_t rate = rate_;
        const std::int64_t chunk = rate > 0 ? 16 * 1024 : 4 * kMiB;
        std::int64_t sent = 0;
        off_t position = offset;
        while (sent < length) {
            if (rate > 0) {
                std::this_thread::sleep_until(nextSend);
            }
            const ssize_t n = ::sendfile(socket, file, &position,
                                         static_cast<size_t>(std::min(chunk, length - sent)));
            if (n <= 0) {
                return false;
            }
            sent += n;
            if (rate > 0) {
                nextSend = std::max(nextSend, Clock::now() - kCredit) +
                           std::chrono::nanoseconds(n * 1000000000LL / rate);
            }
        }
        return true;
    }

    void Serve(int socket) {
        Clock::time_point nextSend = Clock::now();
        std::string buffer;
        char chunk[8192];
        while (!stopping_) {
            size_t headEnd;
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    headEnd = std::string::npos;
                    break;
                }
                buffer.append(chunk, static_cast<size_t>(n));
            }
            if (headEnd == std::string::npos) {
                break;
            }
            const std::string head = buffer.substr(0, headEnd + 2);
            buffer.erase(0, headEnd + 4);
            if (!Answer(socket, head, nextSend)) {
                break;
            }
        }
        std::lock_guard lock(mutex_);
        open_.erase(socket);
        ::close(socket);
    }

    bool Answer(int socket, const std::string& head, Clock::time_point& nextSend) {
        const std::string requestLine = head.substr(0, head.find("\r\n"));
        const bool headOnly = requestLine.starts_with("HEAD ");
        const size_t pathStart = requestLine.find(" /") + 2;
        std::string name =
            requestLine.substr(pathStart, requestLine.find(' ', pathStart) - pathStart);
        name = name.substr(0, name.find('?'));
        if (name == "small") {
            const std::string body = "hello, world\n";
            return SendAll(socket,
                           "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + (headOnly ? "" : body));
        }
        const int file = ::open((folder_ / name).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (name.find('/') != std::string::npos || file < 0 || ::fstat(file, &info) != 0) {
            if (file >= 0) {
                ::close(file);
            }
            return SendAll(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
        const std::int64_t size = info.st_size;
        std::int64_t first = 0;
        std::int64_t last = size - 1;
        std::string status = "200 OK";
        std::string extra;
        const std::string range = HeaderValue(head, "Range");
        if (range.starts_with("bytes=")) {
            first = static_cast<std::int64_t>(std::strtoll(range.c_str() + 6, nullptr, 10));
            const size_t dash = range.find('-');
            if (dash + 1 < range.size()) {
                last = std::min<std::int64_t>(last,
                                              std::strtoll(range.c_str() + dash + 1, nullptr, 10));
            }
            status = "206 Partial Content";
            extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                    "/" + std::to_string(size) + "\r\n";
        }
        const std::int64_t length = last - first + 1;
        bool ok = SendAll(socket, "HTTP/1.1 " + status + "\r\nAccept-Ranges: bytes\r\n" + extra +
                                      "Content-Type: application/octet-stream\r\nContent-Length: " +
                                      std::to_string(length) + "\r\n\r\n");
        if (ok && !headOnly) {
            ok = SendBody(socket, file, first, length, nextSend);
        }
        ::close(file);
        return ok;
    }

    std::filesystem::path folder_;
    std::atomic<std::int64_t> rate_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::set<int> open_;
    std::vector<std::thread> connections_;
};

// ---------------------------------------------------------------------------------------
// Child processes and files.

struct RunResult {
    bool ok = false;
    double seconds = 0;
    long maxRssKiB = 0;
};

// Starts `argv` with a bare environment (no proxy settings leak in) and waits for it.
RunResult Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    char path[] = "PATH=/usr/bin:/bin";
    char* environment[] = {path, nullptr};
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environment) != 0) {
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

void MakeFile(const std::filesystem::path& path, std::int64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(kMiB / 8);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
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

struct Client {
    const char* name;
    std::vector<std::string> argv;
};

struct Options {
    int rounds = 3;
    double rateMiB = 20;
    std::int64_t throttledMiB = 200;
    std::int64_t openMiB = 512;
    int gets = 1000;
};

void Report(const char* name, const RunResult& result, std::int64_t bytes, bool sameContent) {
    std::printf("  %-34s %7.3f s  %8.1f MiB/s  max RSS %7.1f MiB  %s\n", name, result.seconds,
                static_cast<double>(bytes) / kMiB / result.seconds, result.maxRssKiB / 1024.0,
                result.ok && sameContent ? "ok" : "FAILED");
}

int Drive(const std::string& self, const Options& options) {
    char pattern[] = "/tmp/corvane-net-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const std::filesystem::path served = dir / "served";
    std::filesystem::create_directory(served);
    corvane::net::CurlGlobal curl;
    int failures = 0;
    {
        const std::int64_t rate = static_cast<std::int64_t>(options.rateMiB * kMiB);
        BenchServer server(served, rate);
        if (!server.Start()) {
            std::fprintf(stderr, "server did not start\n");
            return 1;
        }

        const auto target = dir / "got.bin";
        // Runs each client `rounds` times, interleaved so that a busy spell of the machine
        // hits all of them alike, checks every copy, and reports the median wall time and the
        // largest peak memory.
        const auto compare = [&](const std::filesystem::path& source, std::int64_t bytes,
                                 const std::vector<Client>& clients) {
            std::vector<RunResult> summary(clients.size());
            std::vector<std::vector<double>> times(clients.size());
            for (int round = 0; round < options.rounds; ++round) {
                for (size_t i = 0; i < clients.size(); ++i) {
                    const RunResult result = Run(clients[i].argv);
                    const bool ok = result.ok && SameContent(source, target);
                    failures += ok ? 0 : 1;
                    std::filesystem::remove(target);
                    times[i].push_back(result.seconds);
                    summary[i].ok = round == 0 ? ok : summary[i].ok && ok;
                    summary[i].maxRssKiB = std::max(summary[i].maxRssKiB, result.maxRssKiB);
                }
            }
            for (size_t i = 0; i < clients.size(); ++i) {
                summary[i].seconds = Median(times[i]);
                Report(clients[i].name, summary[i], bytes, true);
            }
            return summary;
        };

        // 1. Every connection capped at C.
        const std::int64_t throttledBytes = options.throttledMiB * kMiB;
        MakeFile(served / "throttled.bin", throttledBytes);
        std::printf(
            "Per-connection cap C = %.1f MiB/s, %lld MiB file, median of %d runs; physical limit "
            "for 3 streams 3C = %.1f MiB/s\n",
            options.rateMiB, static_cast<long long>(options.throttledMiB), options.rounds,
            3 * options.rateMiB);
        const std::string throttledUrl = server.Url("throttled.bin");
        const auto capped = compare(
            served / "throttled.bin", throttledBytes,
            {{"MultipartDownloader, 3 threads",
              {self, "fetch", throttledUrl, target.string(), "3"}},
             {"aria2c -x3 -s3 -k1M",
              {"aria2c", "-x3", "-s3", "-k1M", "-q", "--allow-overwrite=true",
               "--auto-file-renaming=false", "-d", dir.string(), "-o", "got.bin", throttledUrl}},
             {"curl -o (one stream)",
              {"curl", "-s", "-S", "-f", "--noproxy", "*", "-o", target.string(), throttledUrl}}});
        const double ideal = static_cast<double>(throttledBytes) / (3.0 * rate);
        std::printf("  %-34s %7.3f s\n", "physical limit 3C", ideal);
        std::printf("  MultipartDownloader reaches %.3f of 3C (aria2c %.3f, curl %.3f of C)\n",
                    ideal / capped[0].seconds, ideal / capped[1].seconds,
                    ideal * 3 / capped[2].seconds);
        std::filesystem::remove(served / "throttled.bin");

        // 2. No cap.
        server.SetRate(0);
        const std::int64_t openBytes = options.openMiB * kMiB;
        MakeFile(served / "open.bin", openBytes);
        std::printf("\nNo cap, %lld MiB file, median of %d runs\n",
                    static_cast<long long>(options.openMiB), options.rounds);
        const std::string openUrl = server.Url("open.bin");
        const auto open = compare(
            served / "open.bin", openBytes,
            {{"MultipartDownloader, 3 threads", {self, "fetch", openUrl, target.string(), "3"}},
             {"curl -o",
              {"curl", "-s", "-S", "-f", "--noproxy", "*", "-o", target.string(), openUrl}}});
        std::printf("  MultipartDownloader / curl wall time: %.3f\n",
                    open[0].seconds / open[1].seconds);
        std::filesystem::remove(served / "open.bin");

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
        const auto config = dir / "urls.txt";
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
    std::filesystem::remove_all(dir);
    if (failures != 0) {
        std::printf("\n%d run(s) FAILED\n", failures);
    }
    return failures == 0 ? 0 : 1;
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
        BenchServer server(args[2], static_cast<std::int64_t>(std::atof(args[3].c_str()) * kMiB));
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
        if (args[i] == "--rate-mib") {
            options.rateMiB = std::atof(args[i + 1].c_str());
        } else if (args[i] == "--throttled-mib") {
            options.throttledMiB = std::atoll(args[i + 1].c_str());
        } else if (args[i] == "--open-mib") {
            options.openMiB = std::atoll(args[i + 1].c_str());
        } else if (args[i] == "--rounds") {
            options.rounds = std::max(1, std::atoi(args[i + 1].c_str()));
        } else if (args[i] == "--gets") {
            options.gets = std::atoi(args[i + 1].c_str());
        }
    }
    // Clients hang up mid-body (the size request does on purpose); that must not end the server.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return Drive(self, options);
}
