// The interception side of the kit: paused responses, their handlers and answers, and
// the pages' media watches.
#include <utility>
#include <vector>

#include "browser/detail/json_read.h"
#include "browser/detail/json_write.h"
#include "browser/detail/kit.h"
#include "util/base64.h"

namespace corvane::browser::detail {

namespace {

void WriteHeaders(JsonWriter& writer, const char* key, const HeaderList& headers) {
    writer.Key(key);
    writer.StartArray();
    for (const auto& [name, value] : headers) {
        writer.StartObject();
        WriteString(writer, "name", name);
        WriteString(writer, "value", value);
        writer.EndObject();
    }
    writer.EndArray();
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The server's headers for a body the kit hands over itself: the browser delivers that
// body as it is, so its length and transfer or content coding no longer apply.
HeaderList HeadersForNewBody(const HeaderList& original) {
    HeaderList kept;
    for (const auto& header : original) {
        if (SameName(header.first, "content-length") ||
            SameName(header.first, "content-encoding") ||
            SameName(header.first, "transfer-encoding")) {
            continue;
        }
        kept.push_back(header);
    }
    return kept;
}

}  // namespace

void Kit::OnRequestPaused(BrowserId /*browser*/, SessionId session, const CdpEvent& event) {
    const auto requestId = std::string(StringOf(event.params, "requestId"));
    if (requestId.empty()) {
        return;
    }
    auto request = ReadPausedRequest(event.params);
    if (WatchTakesOver(session, requestId, request)) {
        return;
    }
    auto handlers = intercept_.HandlersFor(session);
    if (handlers.empty()) {
        // Nobody listens: the page must not wait for anyone.
        control_.Post([this, session, requestId] { ContinueQuietly(session, requestId); });
        return;
    }
    InterceptRegistry::Paused paused;
    paused.responseStage = request.responseStage;
    paused.responseHeaders = std::move(request.responseHeaders);
    const InterceptRegistry::Key key{session, requestId};
    intercept_.Track(key, std::move(paused));

    // A handler that never answers must not hold the page forever.
    control_.PostAfter(std::chrono::milliseconds(Timeouts().interceptAnswerMs), [this, key] {
        if (intercept_.ClaimUnanswered(key)) {
            ContinueQuietly(key.first, key.second);
        }
    });
    // Every handler of the page sees the event, one after the other; the body is fetched
    // once and shared, and the first answer is the one the page gets.
    handlers_.Post([this, key, handlers = std::move(handlers), text = event.text] {
        for (const auto& handler : handlers) {
            try {
                handler(key.first, text);
            } catch (...) {
                // One failing handler must not keep the next from its event.
            }
        }
        if (intercept_.ClaimUnanswered(key)) {
            ContinueQuietly(key.first, key.second);
        }
        intercept_.Forget(key);
    });
}

bool Kit::WatchTakesOver(SessionId session, const std::string& requestId,
                         const PausedRequest& request) {
    const auto watch = intercept_.MediaWatchOf(session);
    if (!watch) {
        return false;
    }
    const auto verdict = JudgeOnWatchedPage(intercept_.Patterns(), request);
    if (verdict.report) {
        // The report runs apart from the answer: however long the handler takes, the
        // request does not wait for it.
        media_.Post([watch, session, media = MediaRequestOf(request)] {
            if (!watch->endedByProgram) {
                watch->handler(session, media);
            }
        });
    }
    switch (verdict.fate) {
        case PausedFate::kToHandlers:
            return false;
        case PausedFate::kFail:
            control_.Post([this, session, requestId] { FailQuietly(session, requestId); });
            return true;
        case PausedFate::kContinue:
            control_.Post([this, session, requestId] { ContinueQuietly(session, requestId); });
            return true;
    }
    return false;
}

void Kit::ContinueQuietly(SessionId session, const std::string& requestId) {
    if (const auto target = Target(session)) {
        target->connection->Send(
            "Fetch.continueRequest", [&](JsonWriter& w) { WriteString(w, "requestId", requestId); },
            target->cdpSession);
    }
}

void Kit::FailQuietly(SessionId session, const std::string& requestId) {
    if (const auto target = Target(session)) {
        target->connection->Send(
            "Fetch.failRequest",
            [&](JsonWriter& w) {
                WriteString(w, "requestId", requestId);
                WriteString(w, "errorReason", "Aborted");
            },
            target->cdpSession);
    }
}

void Kit::ApplyInterception(SessionId session, const PageTarget& target) {
    std::lock_guard apply(applyMutex_);
    SendInterception(target, intercept_.PatternsFor(session));
    std::lock_guard lock(mutex_);
    if (auto* page = pages_.Find(session)) {
        page->interceptApplied = true;
    }
}

void Kit::ApplyInterceptionEverywhere() {
    std::lock_guard apply(applyMutex_);
    std::vector<SessionId> sessions;
    {
        std::lock_guard lock(mutex_);
        sessions =
            pages_.Sessions([](const PageRegistry::Page& page) { return page.interceptApplied; });
    }
    for (const auto session : sessions) {
        if (const auto target = Target(session)) {
            SendInterception(*target, intercept_.PatternsFor(session));
        }
    }
}

void Kit::ReapplyInterception(SessionId session) {
    // Under the same lock as a page's set-up: either the set-up already sees the change,
    // or it has applied the patterns before and they are sent again here.
    std::lock_guard apply(applyMutex_);
    {
        std::lock_guard lock(mutex_);
        const auto* page = pages_.Find(session);
        if (page == nullptr || !page->interceptApplied) {
            return;
        }
    }
    if (const auto target = Target(session)) {
        SendInterception(*target, intercept_.PatternsFor(session));
    }
}

void Kit::SendInterception(const PageTarget& target,
                           const std::vector<InterceptRegistry::Pattern>& patterns) {
    const auto timeout = CallTimeout();
    auto& connection = *target.connection;
    const bool intercepting = !patterns.empty();
    // The network domain gives paused requests their networkId, and only with it on
    // does the browser honour the cache switch. With the cache on, a response the
    // browser already holds is never fetched again and so never paused.
    if (intercepting) {
        connection.Call("Network.enable", {}, target.cdpSession, timeout);
    }
    connection.Call(
        "Network.setCacheDisabled",
        [&](JsonWriter& w) {
            w.Key("cacheDisabled");
            w.Bool(intercepting);
        },
        target.cdpSession, timeout);
    if (!intercepting) {
        connection.Call("Fetch.disable", {}, target.cdpSession, timeout);
        connection.Call("Network.disable", {}, target.cdpSession, timeout);
        return;
    }
    connection.Call(
        "Fetch.enable",
        [&](JsonWriter& w) {
            w.Key("patterns");
            w.StartArray();
            for (const auto& pattern : patterns) {
                w.StartObject();
                WriteString(w, "urlPattern", pattern.urlPattern);
                WriteString(w, "requestStage", pattern.stage);
                if (!pattern.resourceType.empty()) {
                    WriteString(w, "resourceType", pattern.resourceType);
                }
                w.EndObject();
            }
            w.EndArray();
        },
        target.cdpSession, timeout);
}

bool Kit::AddInterceptPattern(const std::string& pattern, const std::string& stage) {
    if (!intercept_.AddPattern({pattern, stage})) {
        return false;
    }
    ApplyInterceptionEverywhere();
    return true;
}

bool Kit::RemoveInterceptPattern(const std::string& pattern, const std::string& stage) {
    if (!intercept_.RemovePattern({pattern, stage})) {
        return false;
    }
    ApplyInterceptionEverywhere();
    return true;
}

bool Kit::RegisterInterceptHandler(SessionId session, InterceptHandler handler) {
    if (!handler) {
        // Taking a handler away works whether or not a browser still runs.
        intercept_.SetHandler(session, {});
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        if (session == 0) {
            bool anyRunning = false;
            for (const auto& [id, browser] : browsers_) {
                anyRunning = anyRunning || (browser->started && pages_.Connected(id));
            }
            if (!anyRunning) {
                return false;
            }
        } else if (pages_.Find(session) == nullptr) {
            return false;
        }
    }
    intercept_.SetHandler(session, std::move(handler));
    return true;
}

std::string Kit::ResponseBody(SessionId session, const std::string& requestId) {
    const InterceptRegistry::Key key{session, requestId};
    if (const auto paused = intercept_.Find(key); paused && paused->bodyBase64) {
        return *paused->bodyBase64;
    }
    const auto reply = Call(session, "Fetch.getResponseBody",
                            [&](JsonWriter& w) { WriteString(w, "requestId", requestId); });
    if (!reply.Ok()) {
        return {};
    }
    const auto body = StringOf(reply.Result(), "body");
    auto encoded =
        BoolOf(reply.Result(), "base64Encoded") ? std::string(body) : util::EncodeBase64(body);
    intercept_.StoreBody(key, encoded);
    return encoded;
}

bool Kit::Fulfill(SessionId session, const std::string& requestId, int status,
                  const HeaderList& headers, std::string_view body, std::string_view phrase) {
    const InterceptRegistry::Key key{session, requestId};
    const auto paused = intercept_.Find(key);
    if (!Target(session) || !intercept_.ClaimAnswer(key)) {
        return false;
    }
    // Without headers of its own, the answer keeps the server's (its type, its cookies).
    const HeaderList sent =
        !headers.empty() || !paused ? headers : HeadersForNewBody(paused->responseHeaders);
    const auto reply = Call(session, "Fetch.fulfillRequest", [&](JsonWriter& w) {
        WriteString(w, "requestId", requestId);
        w.Key("responseCode");
        w.Int(status);
        WriteHeaders(w, "responseHeaders", sent);
        WriteString(w, "body", util::EncodeBase64(body));
        if (!phrase.empty()) {
            WriteString(w, "responsePhrase", phrase);
        }
    });
    return reply.Ok();
}

bool Kit::Continue(SessionId session, const std::string& requestId, std::string_view url,
                   std::string_view method, std::string_view postData, const HeaderList& headers) {
    const InterceptRegistry::Key key{session, requestId};
    const auto paused = intercept_.Find(key);
    if (!Target(session) || !intercept_.ClaimAnswer(key)) {
        return false;
    }
    // Once the response is there the request has already been sent, so changes to it
    // can no longer apply: the response goes on to the page as it is.
    const bool mayChange = !paused || !paused->responseStage;
    const auto reply = Call(session, "Fetch.continueRequest", [&](JsonWriter& w) {
        WriteString(w, "requestId", requestId);
        if (!mayChange) {
            return;
        }
        if (!url.empty()) {
            WriteString(w, "url", url);
        }
        if (!method.empty()) {
            WriteString(w, "method", method);
        }
        if (!postData.empty()) {
            WriteString(w, "postData", util::EncodeBase64(postData));
        }
        if (!headers.empty()) {
            WriteHeaders(w, "headers", headers);
        }
    });
    return reply.Ok();
}

bool Kit::WatchMediaRequests(SessionId session, MediaRequestHandler handler) {
    if (!Target(session)) {
        return false;
    }
    const bool watching = static_cast<bool>(handler);
    bool patternsChanged = false;
    bool oldWatchEnded = false;
    if (watching) {
        patternsChanged = intercept_.WatchMedia(session, std::move(handler));
        oldWatchEnded = !patternsChanged;
        if (!Target(session)) {
            // The page went away meanwhile, and perhaps before its watch was there to be
            // dropped with it.
            intercept_.EndMediaWatch(session);
            return false;
        }
    } else {
        patternsChanged = intercept_.EndMediaWatch(session);
        oldWatchEnded = patternsChanged;
    }
    if (oldWatchEnded) {
        // A report of the old watch that is running now finishes before this call
        // returns, so the caller may let go of what its handler uses; later ones are
        // dropped. From the handler itself this cannot wait for itself, and does not.
        media_.AwaitPosted(CallTimeout());
    }
    if (patternsChanged) {
        ReapplyInterception(session);
    }
    return true;
}

}  // namespace corvane::browser::detail
