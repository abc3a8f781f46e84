#pragma once

// A file server in the field's ways, for the downloader's tests.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/raw_http_server.h"

namespace corvane::tasks::testing {

// What the server serves and how it misbehaves.
struct Served {
    std::string content{};
    std::string etag{};
    std::string lastModified{};
    std::string contentType = "video/mp4";  // empty: no Content-Type line
    std::string extraHeaders{};             // each line with its CR LF
    bool ranges = true;                     // false: every request gets the whole file
    bool announceLength = true;
    // Body bytes sent of an answer that starts at or after `cutFrom`, before the server
    // closes the connection; -1: never cut.
    std::int64_t cutAfter = -1;
    std::int64_t cutFrom = 0;
    int cuts = -1;                       // answers cut so at the most; -1: every one
    std::chrono::milliseconds delay{0};  // before each answer's head
    // The file's size as announced (Content-Range, Content-Length); -1: the content's. A
    // larger one makes a broken server: the body ends where the content does.
    std::int64_t declaredSize = -1;
    // Answers a request that accepts gzip with "Content-Encoding: gzip", as servers of
    // compressible files do (the body stays as it is: a client must refuse it unread).
    bool encodesWhenAccepted = false;
};

// A file server in the field's ways: ranges, If-Range with ETag or Last-Modified, and each
// misbehaviour a test switches on. Records every request.
class FieldServer {
public:
    FieldServer()
        : server_([this](const test_support::RawRequest& request) { return Answer(request); }) {}
    bool Start() { return server_.Start(); }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    // Any path serves the same file.
    std::string Url() const { return server_.BaseUrl() + "/video.mp4"; }

    void Serve(Served served) {
        std::lock_guard lock(mutex_);
        served_ = std::move(served);
        cutsMade_ = 0;
    }
    // The Range line of each request so far ("" for none), and forgets them.
    std::vector<std::string> TakeRanges() {
        std::lock_guard lock(mutex_);
        return std::exchange(ranges_, {});
    }
    int Answered() {
        std::lock_guard lock(mutex_);
        return answered_;
    }

private:
    std::string Answer(const test_support::RawRequest& request) {
        Served served;
        std::string range;
        {
            std::lock_guard lock(mutex_);
            served = served_;
            const auto lines = request.HeaderLinesNamed("Range");
            range = lines.empty() ? "" : lines[0].substr(lines[0].find("bytes="));
            ranges_.push_back(range);
        }
        if (served.delay.count() > 0 && server_.WaitOrShutdown(served.delay)) {
            return {};
        }
        bool encode = false;
        for (const std::string& line : request.HeaderLinesNamed("Accept-Encoding")) {
            encode =
                encode || (served.encodesWhenAccepted && line.find("gzip") != std::string::npos);
        }
        const auto ifRange = request.HeaderLinesNamed("If-Range");
        if (!ifRange.empty()) {
            const std::string validator = ifRange[0].substr(ifRange[0].find(':') + 2);
            if (validator != served.etag && validator != served.lastModified) {
                range.clear();
            }
        }
        const auto contentSize = static_cast<std::int64_t>(served.content.size());
        const std::int64_t size = served.declaredSize >= 0 ? served.declaredSize : contentSize;
        std::int64_t first = 0;
        std::int64_t last = size - 1;
        bool partial = false;
        if (served.ranges && !range.empty()) {
            const std::string spec = range.substr(6);
            first = std::stoll(spec.substr(0, spec.find('-')));
            const std::string end = spec.substr(spec.find('-') + 1);
            last = end.empty() ? size - 1 : std::min<std::int64_t>(std::stoll(end), size - 1);
            partial = true;
        }
        const std::int64_t announced = last - first + 1;
        std::string body = first < contentSize
                               ? served.content.substr(static_cast<std::size_t>(first),
                                                       static_cast<std::size_t>(announced))
                               : std::string();
        std::string head = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        if (partial) {
            head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                    "/" + std::to_string(size) + "\r\n";
        }
        if (!served.contentType.empty()) {
            head += "Content-Type: " + served.contentType + "\r\n";
        }
        if (!served.etag.empty()) {
            head += "ETag: " + served.etag + "\r\n";
        }
        if (!served.lastModified.empty()) {
            head += "Last-Modified: " + served.lastModified + "\r\n";
        }
        head += served.extraHeaders;
        if (encode) {
            head += "Content-Encoding: gzip\r\n";
        }
        bool cut = served.cutAfter >= 0 && first >= served.cutFrom &&
                   served.cutAfter < static_cast<std::int64_t>(body.size());
        if (cut) {
            std::lock_guard lock(mutex_);
            cut = served.cuts < 0 || cutsMade_ < served.cuts;
            cutsMade_ += cut;
        }
        if (served.announceLength) {
            head += "Content-Length: " + std::to_string(announced) + "\r\n";
        }
        if (cut || !served.announceLength || static_cast<std::int64_t>(body.size()) < announced) {
            head += "Connection: close\r\n";
        }
        if (cut) {
            body.resize(static_cast<std::size_t>(served.cutAfter));
        }
        {
            std::lock_guard lock(mutex_);
            ++answered_;
        }
        return head + "\r\n" + body;
    }

    std::mutex mutex_;
    Served served_;
    std::vector<std::string> ranges_;
    int answered_ = 0;
    int cutsMade_ = 0;
    test_support::RawHttpServer server_;
};

}  // namespace corvane::tasks::testing
