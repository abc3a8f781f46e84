// The cost of one new TLS connection, the way every API request and every download block
// of the program makes one: N GETs over HTTPS through HttpRequest, each on a connection of
// its own, against one curl process fetching the same N addresses with "Connection: close"
// (so it too makes N connections, and its CA cache has the bundle parsed once). Both
// clients run as child processes against the same loopback server, `openssl s_server
// -WWW`, which answers HTTP/1.0 and closes; so each client's wall time and CPU time are
// its own, and what they share (the handshake, the server) cancels in the ratio.
//
//   tls_connection_bench [--gets N] [--rounds R]
//
// "fetch <url> <n> <ca file>" is this program's own client, run as the child.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/child_run.h"
#include "bench/download_comparison.h"
#include "net/curl_global.h"
#include "net/http_request.h"
#include "net/tls_trust.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificate_authority.h"

extern char** environ;

namespace {

using corvane::bench::Median;
using corvane::bench::Run;
using corvane::bench::RunResult;

int Fetch(const std::string& url, int count, const std::string& caFile) {
    corvane::net::CurlGlobal curl;
    if (!corvane::net::SetTrustedCaBundle(caFile)) {
        std::fprintf(stderr, "cannot read %s\n", caFile.c_str());
        return 1;
    }
    int good = 0;
    for (int i = 0; i < count; ++i) {
        corvane::net::HttpRequestArgs args;
        args.url = url;
        good += corvane::net::HttpRequest(args) == "hello" ? 1 : 0;
    }
    return good == count ? 0 : 1;
}

// `openssl s_server` serving the files of `folder`, stopped with the object.
class TlsFileServer {
public:
    TlsFileServer(const corvane::test_support::TestCertificateAuthority& authority,
                  const std::filesystem::path& folder) {
        const int probe = corvane::test_support::ListenOnLoopback(1, port_);
        if (probe < 0) {
            return;
        }
        ::close(probe);
        std::vector<std::string> args = {"openssl", "s_server",
                                         "-quiet",  "-WWW",
                                         "-accept", "127.0.0.1:" + std::to_string(port_),
                                         "-cert",   authority.ServerCertificatePath().string(),
                                         "-key",    authority.ServerKeyPath().string()};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "openssl", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TlsFileServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    TlsFileServer(const TlsFileServer&) = delete;
    TlsFileServer& operator=(const TlsFileServer&) = delete;

    bool Started() const { return pid_ > 0; }
    int Port() const { return port_; }

private:
    int port_ = -1;
    pid_t pid_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 5 && args[1] == "fetch") {
        return Fetch(args[2], std::atoi(args[3].c_str()), args[4]);
    }
    int gets = 300;
    int rounds = 5;
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--gets") {
            gets = std::atoi(args[i + 1].c_str());
        } else if (args[i] == "--rounds") {
            rounds = std::atoi(args[i + 1].c_str());
        } else {
            std::fprintf(stderr, "usage: tls_connection_bench [--gets N] [--rounds R]\n");
            return 2;
        }
    }
    corvane::test_support::TestCertificateAuthority authority;
    corvane::test_support::TempDir folder("corvane-tls-bench");
    std::ofstream(folder.Path() / "small") << "hello";
    TlsFileServer server(authority, folder.Path());
    if (!authority.Ok() || !server.Started()) {
        std::fprintf(stderr, "no TLS server (is openssl installed?)\n");
        return 1;
    }
    const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/small";
    const std::string ca = authority.CaCertificatePath().string();
    const auto config = folder.Path() / "urls.txt";
    // s_server takes a moment to listen; the first fetch that fails just waits for it.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Run({"curl", "-s", "-f", "--noproxy", "*", "--cacert", ca, "-o", "/dev/null", url})
                .ok) {
            break;
        }
        ::usleep(100 * 1000);
    }
    {
        std::ofstream out(config);
        for (int i = 0; i < gets; ++i) {
            out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
        }
    }

    std::vector<double> ownWall, ownCpu, curlWall, curlCpu;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        const RunResult own = Run({args[0], "fetch", url, std::to_string(gets), ca});
        const RunResult peer = Run({"curl", "-s", "-f", "--noproxy", "*", "--cacert", ca, "-H",
                                    "Connection: close", "-K", config.string()});
        failures += (own.ok ? 0 : 1) + (peer.ok ? 0 : 1);
        ownWall.push_back(own.seconds);
        ownCpu.push_back(own.cpuSeconds);
        curlWall.push_back(peer.seconds);
        curlCpu.push_back(peer.cpuSeconds);
    }
    const auto perConnection = [gets](double seconds) { return seconds * 1000.0 / gets; };
    std::printf("%d HTTPS GETs, a new connection each, median of %d rounds\n", gets, rounds);
    std::printf("  %-26s %7.2f ms wall  %7.2f ms CPU  per connection\n", "HttpRequest",
                perConnection(Median(ownWall)), perConnection(Median(ownCpu)));
    std::printf("  %-26s %7.2f ms wall  %7.2f ms CPU  per connection\n", "one curl process",
                perConnection(Median(curlWall)), perConnection(Median(curlCpu)));
    std::printf("  HttpRequest / curl: %.2fx wall, %.2fx CPU\n", Median(ownWall) / Median(curlWall),
                Median(ownCpu) / Median(curlCpu));
    return corvane::bench::ExitStatus(failures);
}
