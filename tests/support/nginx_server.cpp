/*
 * Runs nginx as a child process in a temporary directory, with a configuration written just before
 * the launch. Start picks a port, writes the files, spawns the process and polls until a
 * connection succeeds, the process ends or 15 seconds pass. The process id is the shared state:
 * while it is positive, the destructor has a child to stop and reap. AccessLines reads back the
 * log that the configuration asks for.
 */
#include "tests/support/nginx_server.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/raw_http_server.h"

extern char** environ;

namespace corvane::test_support {

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// Tests readiness with a real connection that is closed at once without sending a request.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

NginxServer::NginxServer() = default;

NginxServer::~NginxServer() {
    // A positive id means a child not yet reaped. Waiting for it here ends the process before
    // dir_, which holds its files, is destroyed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool NginxServer::Start() {
    if (::access(kNginx, X_OK) != 0) {
        problem_ = std::string(kNginx) + " is not installed (Debian package nginx)";
        return false;
    }
    const std::filesystem::path dir = dir_.Path();
    std::filesystem::create_directories(Root());
    std::filesystem::create_directories(dir / "temp");
    // The port must be known before the configuration is written, since the listen line and
    // BaseUrl() both use it.
    port_ = ClosedLoopbackPort();
    const std::string d = dir.string();
    std::ofstream conf(dir / "nginx.conf");
    // One process that keeps the test's user: no master, no workers switching to nobody.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "error_log " << d << "/error.log;\npid " << d << "/nginx.pid;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  types { video/mp4 mp4; }\n  default_type application/octet-stream;\n"
         << "  log_format ranges escape=none '$http_range|$http_if_range|$status';\n"
         << "  access_log " << d << "/access.log ranges;\n"
         << "  client_body_temp_path " << d << "/temp/body;\n"
         << "  proxy_temp_path " << d << "/temp/proxy;\n"
         << "  fastcgi_temp_path " << d << "/temp/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/temp/uwsgi;\n"
         << "  scgi_temp_path " << d << "/temp/scgi;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << Root().string()
         << ";\n    location /slow/ { limit_rate 1m; }\n  }\n}\n";
    // Closing flushes the text to disk, so nginx finds the complete configuration when it starts.
    conf.close();

    // The -e option names the error log on the command line too, so messages from before the
    // configuration is read also reach the file that Problem() quotes.
    std::vector<std::string> arguments = {kNginx,          "-p", d, "-c", d + "/nginx.conf", "-e",
                                          d + "/error.log"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, kNginx, nullptr, nullptr, argv.data(), environ) != 0) {
        problem_ = "cannot start nginx";
        return false;
    }
    // Stored before the wait, so the destructor also stops a process that never became ready.
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Accepts(port_)) {
            return true;
        }
        int status = 0;
        // WNOHANG only looks whether the child has ended. Once reaped, its number may go to
        // another process, so pid_ is reset to keep the destructor from signalling it.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached after an early exit as well as after the deadline.
    std::ifstream log(dir / "error.log");
    std::stringstream text;
    text << log.rdbuf();
    problem_ = "nginx did not start: " + text.str();
    return false;
}

// Reads the file afresh on each call; a log that does not exist yet gives an empty list. A ranged
// request might read "bytes=0-99|-|206".
std::vector<std::string> NginxServer::AccessLines() const {
    std::ifstream log(dir_.Path() / "access.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace corvane::test_support
