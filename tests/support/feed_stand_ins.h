#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "form/app_config.h"
#include "tests/support/local_http_server.h"
#include "util/digest.h"

// What the app feed's tests and the hand-trial stand-in play: the category stream of the
// app and the de-duplication service, each on its own loopback server.
namespace corvane::test_support {

inline const std::string kFeedSalt = "feedsaltfeedsaltfeed22";
// The service's fixed ports, as the program knows them: feed items, task records.
inline constexpr int kFeedServicePort = 8899;
inline constexpr int kTaskServicePort = 9000;

// `text` as a JSON string literal, quotes included.
inline std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + "\"";
}

// An item's JSON text as the feed has it: the cover sits in a nested object, after a
// member whose name only ends in "url" and before the item's other addresses.
inline std::string FeedItemText(std::string_view id, std::string_view title,
                                std::string_view videoId, std::string_view cover) {
    std::string item = "{\"id\":" + std::string(id);
    if (!title.empty()) {
        item += ",\"title\":" + JsonString(title);
    }
    item += ",\"video_id\":" + JsonString(videoId) + ",\"share_url\":\"https://share.test/" +
            std::string(id) + "\",\"middle_image\":{\"height\":360,\"url\":" + JsonString(cover) +
            ",\"width\":640},\"user_info\":{\"avatar_url\":\"https://p.test/avatar.jpg\"}}";
    return item;
}

// {"message":"success","data":[{"content":<item text as a string>},...]}
inline std::string FeedAnswer(const std::vector<std::string>& contents) {
    std::string answer = "{\"message\":\"success\",\"data\":[";
    for (std::size_t i = 0; i < contents.size(); ++i) {
        answer += (i == 0 ? "{\"code\":\"\",\"content\":" : ",{\"code\":\"\",\"content\":") +
                  JsonString(contents[i]) + "}";
    }
    return answer + "]}";
}

class FeedStandIns {
public:
    FeedStandIns() {
        feed_.Routes().Get("/video/app/stream/v51/",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               std::lock_guard lock(mutex_);
                               if (source_) {
                                   answer_ = source_(request.get_param_value("category"));
                               }
                               response.status = status_;
                               response.set_content(answer_, "application/json");
                           });
        for (LocalHttpServer* service : {&dedup_, &taskDedup_}) {
            service->Routes().Post("/xigua", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
                const std::string sign = request.get_header_value("sign");
                const std::size_t at = sign.find('@');
                const bool valid = at == 32 && sign.size() == 43 &&
                                   util::Md5Hex(kFeedSalt + sign.substr(33)) == sign.substr(0, 32);
                std::lock_guard lock(mutex_);
                reports_.push_back(request.body);
                invalidSigns_ += valid ? 0 : 1;
                if (listener_) {
                    listener_(request.local_port, request.body, valid);
                }
                response.set_content("{\"code\":0}", "application/json");
            });
        }
    }

    // Both on free ports of 127.0.0.1; the program reaches the service through
    // ReportPorts().
    bool Start() { return feed_.Start() && dedup_.Start(); }
    // The service on its fixed ports at `dedupAddress` (a loopback address), as the
    // unchanged program reaches it: feed items on 8899, task records on 9000.
    bool StartWithFixedServicePorts(const std::string& dedupAddress) {
        dedupAddress_ = dedupAddress;
        return feed_.Start() && dedup_.Start(dedupAddress, kFeedServicePort) &&
               taskDedup_.Start(dedupAddress, kTaskServicePort);
    }

    // Points the feed and the service at the stand-ins.
    void Configure(form::AppConfig& config) const {
        config.hosts.feedApiHost = "127.0.0.1:" + std::to_string(feed_.Port());
        config.hosts.dedupHost = dedupAddress_;
        config.secrets.signingSalt = kFeedSalt;
    }
    // The service's fixed port for feed items is the stand-in's.
    std::function<int(int)> ReportPorts() const {
        return [port = dedup_.Port()](int fixed) { return fixed == kFeedServicePort ? port : -1; };
    }

    // Each feed request is answered with what `source` returns then for the category
    // asked for, with status 200.
    void SetAnswerSource(std::function<std::string(const std::string& category)> source) {
        std::lock_guard lock(mutex_);
        source_ = std::move(source);
        status_ = 200;
    }
    // Told of every report as it arrives: the service's port, the body, whether the sign
    // header was right.
    void SetReportListener(std::function<void(int, const std::string&, bool)> listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

    void SetAnswer(std::string answer, int status = 200) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        status_ = status;
    }

    // Path and query of every feed request, in order.
    std::vector<std::string> FeedTargets() const {
        std::vector<std::string> targets;
        for (const auto& request : feed_.Requests()) {
            targets.push_back(request.target);
        }
        return targets;
    }
    std::vector<std::string> Reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    int InvalidSigns() const {
        std::lock_guard lock(mutex_);
        return invalidSigns_;
    }

private:
    // Used by the handlers: declared before the servers, so they outlive them.
    mutable std::mutex mutex_;
    std::string answer_ = "{\"data\":[]}";
    std::function<std::string(const std::string&)> source_;
    std::function<void(int, const std::string&, bool)> listener_;
    std::string dedupAddress_ = "127.0.0.1";
    int status_ = 200;
    std::vector<std::string> reports_;
    int invalidSigns_ = 0;
    LocalHttpServer feed_;
    LocalHttpServer dedup_;
    LocalHttpServer taskDedup_;
};

}  // namespace corvane::test_support
