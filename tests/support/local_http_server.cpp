#include "tests/support/local_http_server.h"

#include <chrono>

#include "tests/support/test_certificate_authority.h"

namespace corvane::test_support {

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {}

LocalHttpServer::LocalHttpServer(const TestCertificateAuthority& authority)
    : server_(std::make_unique<httplib::SSLServer>(authority.ServerCertificatePath().c_str(),
                                                   authority.ServerKeyPath().c_str())),
      tls_(true) {}

LocalHttpServer::~LocalHttpServer() {
    Stop();
}

bool LocalHttpServer::Start() {
    return Start("127.0.0.1", 0);
}

bool LocalHttpServer::Start(const std::string& address, int port) {
    if (!server_->is_valid()) {
        return false;
    }
    // Recorded after the handler but before the answer is written: a client that has its
    // answer always finds its request here. (The logger runs only after the answer.)
    server_->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.method, request.target, request.headers, request.body});
    });
    if (port == 0) {
        port_ = server_->bind_to_any_port(address);
    } else {
        port_ = server_->bind_to_port(address, port) ? port : -1;
    }
    if (port_ <= 0) {
        return false;
    }
    listenerEnded_ = false;
    listener_ = std::thread([this] {
        server_->listen_after_bind();
        listenerEnded_ = true;
    });
    // stop() is a no-op until the listener runs, so wait for it before anyone may stop.
    while (!server_->is_running() && !listenerEnded_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !listenerEnded_;
}

void LocalHttpServer::Stop() {
    if (listener_.joinable()) {
        server_->stop();
        listener_.join();
    }
}

std::string LocalHttpServer::BaseUrl() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::vector<RecordedRequest> LocalHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ServeHtml(httplib::Server& routes, const std::string& path, const std::string& html) {
    routes.Get(path, [html](const httplib::Request&, httplib::Response& response) {
        response.set_content(html, "text/html; charset=utf-8");
    });
}

}  // namespace corvane::test_support
