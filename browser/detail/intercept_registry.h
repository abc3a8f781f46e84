#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/kit_types.h"

namespace corvane::browser::detail {

// What the kit knows of interception: the URL patterns every page pauses on, the
// handlers, the pages whose media requests are watched, and the paused requests handed
// to handlers but not yet answered. Safe to use from any thread; no call waits.
class InterceptRegistry {
public:
    struct Pattern {
        std::string urlPattern;         // as MatchesUrlPattern reads it
        std::string stage;              // "Request" or "Response"
        std::string resourceType = {};  // the browser's name of a resource type; empty: any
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

    // One page's media watch. Reports already on their way hold it too; they are
    // dropped once the program has ended or replaced the watch, but still delivered when
    // the watch ended because its page went away.
    struct MediaWatch {
        explicit MediaWatch(MediaRequestHandler h) : handler(std::move(h)) {}
        const MediaRequestHandler handler;
        std::atomic<bool> endedByProgram{false};
    };

    static bool ValidStage(std::string_view stage);

    // False for an empty pattern or an unknown stage; adding a pattern twice keeps one.
    bool AddPattern(Pattern pattern);
    // False when the pattern was not there.
    bool RemovePattern(const Pattern& pattern);
    // The patterns every page pauses on.
    std::vector<Pattern> Patterns() const;
    // What one page pauses on: the patterns of every page, then those of its media watch.
    std::vector<Pattern> PatternsFor(SessionId session) const;

    // Starts the page's media watch, or gives it a new handler (the old watch counts as
    // ended by the program). True when the page was not watched before.
    bool WatchMedia(SessionId session, MediaRequestHandler handler);
    // The program ends the page's media watch. False when there was none.
    bool EndMediaWatch(SessionId session);
    // The page's media watch; empty when the page is not watched.
    std::shared_ptr<MediaWatch> MediaWatchOf(SessionId session) const;

    // Session 0 stands for every page. A second handler for the same key replaces the
    // first; an empty handler removes it.
    void SetHandler(SessionId session, InterceptHandler handler);
    // The page's own handler first, then the one for every page.
    std::vector<InterceptHandler> HandlersFor(SessionId session) const;
    // A page went away: its handler, its media watch and its paused requests are
    // forgotten.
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
    std::map<SessionId, std::shared_ptr<MediaWatch>> mediaWatches_;
    std::map<Key, Paused> paused_;
};

}  // namespace corvane::browser::detail
