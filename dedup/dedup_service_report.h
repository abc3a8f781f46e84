#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "dedup/sign_header.h"
#include "form/app_context.h"

namespace corvane::dedup {

// The de-duplication service listens on fixed ports, one per kind of record.
inline constexpr int kTaskReportPort = 9000;  // task records
inline constexpr int kFeedReportPort = 8899;  // app-feed items

// "http://" + host + ":" + port + "/xigua".
std::string DedupServiceUrl(std::string_view host, int port);

// POSTs `body` to the service with the sign header; the answer is not read and failures
// are not reported. On a worker whose stop is requested the transfer ends and
// WorkerStopped is thrown.
void DedupServiceReport(std::string_view host, int port, std::string_view salt,
                        std::string_view body, std::chrono::system_clock::time_point now);

// The reports as the program sends them, with the service host and the signing salt of the
// configuration. Without either nothing goes out, and the log says so once.
class DedupReporter {
public:
    // Tests run the service on free ports: `portFor` maps a fixed port to the one used.
    using PortMap = std::function<int(int port)>;

    explicit DedupReporter(form::AppContext& context, SignClock clock = {}, PortMap portFor = {});
    DedupReporter(const DedupReporter&) = delete;
    DedupReporter& operator=(const DedupReporter&) = delete;

    // DedupServiceReport(port, body): safe to call from several threads at once.
    void Report(int port, std::string_view body);

private:
    form::AppContext& context_;
    SignClock clock_;
    PortMap portFor_;
    std::atomic<bool> toldUnconfigured_{false};
};

}  // namespace corvane::dedup
