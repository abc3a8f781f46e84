#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/kit_types.h"

namespace corvane::browser::detail {

// What the kit knows of interception: the URL patterns every page pauses on, the
// handlers, and the paused requests handed to handlers but not yet answered. Safe to
// use from any thread; no call waits.
class InterceptRegistry {
public:
    struct Pattern {
        std::string urlPattern;  // '*' any text, '?' one character
        std::string stage;       // "Request" or "Response"
        bool operator==(const Pattern&) const = default;
    };

    // A paused request by page and the browser's request id.
    using Key = std::pair<SessionId, std::string>;

    struct Paused {
        bool responseStage = false;
        HeaderList responseHeaders;  // as the server sent them
        bool answered = false;
        std::optional<std::string> bodyBase64;  // fetched once, shared by every handler
    };

    static bool ValidStage(std::string_view stage);

    // False for an empty pattern or an unknown stage; adding a pattern twice keeps one.
    bool AddPattern(Pattern pattern);
    // False when the pattern was not there.
    bool RemovePattern(const Pattern& pattern);
    std::vector<Pattern> Patterns() const;

    // Session 0 stands for every page. A second handler for the same key replaces the
    // first; an empty handler removes it.
    void SetHandler(SessionId session, InterceptHandler handler);
    // The page's own handler first, then the one for every page.
    std::vector<InterceptHandler> HandlersFor(SessionId session) const;
    // A page went away: its handler and its paused requests are forgotten.
    void DropSession(SessionId session);

    void Track(const Key& key, Paused paused);
    void Forget(const Key& key);
    // Marks the request answered. True when the caller may answer it: it is tracked
    // and not yet answered, or the kit does not track it (the browser then decides).
    bool ClaimAnswer(const Key& key);
    // True only for a tracked request nobody has answered; marks it answered.
    bool ClaimUnanswered(const Key& key);
    std::optional<Paused> Find(const Key& key) const;
    void StoreBody(const Key& key, const std::string& bodyBase64);

private:
    mutable std::mutex mutex_;
    std::vector<Pattern> patterns_;
    std::map<SessionId, InterceptHandler> handlers_;
    std::map<Key, Paused> paused_;
};

}  // namespace corvane::browser::detail
