#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace corvane::test_support {

class TestCertificateAuthority;

// What a LocalHttpServer saw of one request, after cpp-httplib parsed it.
struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    httplib::Headers headers;
    std::string body;
};

// A cpp-httplib server on 127.0.0.1 and a free port, plain or TLS. Register handlers on
// Routes() first, then Start(); the destructor stops and joins the listener.
// Every request is recorded after its handler ran and before its answer goes out, so
// Requests() already holds it once the client has the answer. A caller that sets its own
// post-routing handler on Routes() replaces the recording.
class LocalHttpServer {
public:
    LocalHttpServer();
    // TLS with the authority's server certificate (valid for 127.0.0.1 and localhost).
    explicit LocalHttpServer(const TestCertificateAuthority& authority);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& Routes() { return *server_; }

    // Binds and starts listening; false when no port could be bound.
    bool Start();
    // The same on a given loopback address and port; false when it is taken.
    bool Start(const std::string& address, int port);
    void Stop();

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string BaseUrl() const;
    std::vector<RecordedRequest> Requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = -1;
    std::thread listener_;
    std::atomic<bool> listenerEnded_{false};
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// Answers GET `path` with the page `html`, as UTF-8.
void ServeHtml(httplib::Server& routes, const std::string& path, const std::string& html);

}  // namespace corvane::test_support
