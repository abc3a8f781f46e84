/*
 * Signs a record and sends it over HTTP to the configured host. DedupReporter::Report checks the
 * configuration, picks the port and the time and passes them to DedupServiceReport, which builds
 * the address and the sign header for one request.
 */
#include "dedup/dedup_service_report.h"

#include "net/http_request.h"

namespace corvane::dedup {

std::string DedupServiceUrl(std::string_view host, int port) {
    std::string url = "http://";
    url += host;
    url += ":" + std::to_string(port) + "/xigua";
    return url;
}

void DedupServiceReport(std::string_view host, int port, std::string_view salt,
                        std::string_view body, std::chrono::system_clock::time_point now) {
    net::HttpRequestArgs request;
    request.url = DedupServiceUrl(host, port);
    request.method = 1;
    request.bodyText = std::string(body);
    request.extraHeaders = SignHeader(salt, now);
    net::HttpRequest(request);
}

DedupReporter::DedupReporter(form::AppContext& context, SignClock clock, PortMap portFor)
    : context_(context), clock_(std::move(clock)), portFor_(std::move(portFor)) {
    // Calling an empty std::function throws, so Report relies on this default being set.
    if (!clock_) {
        clock_ = [] { return std::chrono::system_clock::now(); };
    }
}

void DedupReporter::Report(int port, std::string_view body) {
    const form::AppConfig& config = context_.Config();
    if (config.hosts.dedupHost.empty() || config.secrets.signingSalt.empty()) {
        // The exchange sets the flag and returns its old value in one step, so of several threads
        // reporting at once just one logs.
        if (!toldUnconfigured_.exchange(true)) {
            context_.AppendLog(config.hosts.dedupHost.empty()
                                   ? "未配置去重服务地址，不发送去重记录"
                                   : "未配置去重服务签名密钥，不发送去重记录");
        }
        return;
    }
    DedupServiceReport(config.hosts.dedupHost, portFor_ ? portFor_(port) : port,
                       config.secrets.signingSalt, body, clock_());
}

}  // namespace corvane::dedup
