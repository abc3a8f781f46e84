#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace corvane::test_support {

// Debian's nginx on a loopback port with a configuration of its own, serving the files of
// Root() the way the field's servers do: ranges, If-Range, ETag and Last-Modified. Every
// location under /slow/ is sent at a limited rate. Stopped with the object.
class NginxServer {
public:
    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Starts nginx and waits until it accepts connections. False with Problem() set when
    // it cannot (not installed, no port).
    bool Start();
    const std::string& Problem() const { return problem_; }

    std::filesystem::path Root() const { return dir_.Path() / "www"; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // One line per answered request, oldest first: "<Range>|<If-Range>|<status>", "-" for
    // a header that was not sent.
    std::vector<std::string> AccessLines() const;

private:
    TempDir dir_{"corvane-nginx"};
    int port_ = -1;
    int pid_ = -1;
    std::string problem_;
};

}  // namespace corvane::test_support
