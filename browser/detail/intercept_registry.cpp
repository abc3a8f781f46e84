/*
 * Keeps the shared state of request interception: patterns, handlers, media watches and paused
 * requests, all guarded by one mutex. Lookups return copies or shared pointers, so a caller can
 * run a handler after the lock is released, and the handler may call back into the registry. A
 * paused request is entered with Track, claimed by whoever answers it, and removed by Forget or
 * when its page is dropped.
 */
#include "browser/detail/intercept_registry.h"

#include <algorithm>

#include "browser/detail/media_watch.h"

namespace corvane::browser::detail {

bool InterceptRegistry::ValidStage(std::string_view stage) {
    return stage == "Request" || stage == "Response";
}

bool InterceptRegistry::AddPattern(Pattern pattern) {
    if (pattern.urlPattern.empty() || !ValidStage(pattern.stage)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // A pattern already present is still a success. Two patterns are the same only when URL, stage
    // and resource type all match.
    if (std::find(patterns_.begin(), patterns_.end(), pattern) == patterns_.end()) {
        patterns_.push_back(std::move(pattern));
    }
    return true;
}

bool InterceptRegistry::RemovePattern(const Pattern& pattern) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(patterns_.begin(), patterns_.end(), pattern);
    if (it == patterns_.end()) {
        return false;
    }
    patterns_.erase(it);
    return true;
}

std::vector<InterceptRegistry::Pattern> InterceptRegistry::Patterns() const {
    std::lock_guard lock(mutex_);
    return patterns_;
}

std::vector<InterceptRegistry::Pattern> InterceptRegistry::PatternsFor(SessionId session) const {
    std::lock_guard lock(mutex_);
    auto patterns = patterns_;
    // The media patterns are added to the copy, so they apply to this page and never enter the
    // shared list.
    if (mediaWatches_.contains(session)) {
        const auto watched = MediaWatchPatterns();
        patterns.insert(patterns.end(), watched.begin(), watched.end());
    }
    return patterns;
}

bool InterceptRegistry::WatchMedia(SessionId session, MediaRequestHandler handler) {
    std::lock_guard lock(mutex_);
    // operator[] creates a null entry for a page not seen before, and that null is what marks the
    // watch as fresh.
    auto& watch = mediaWatches_[session];
    const bool fresh = watch == nullptr;
    if (!fresh) {
        // Reports under way may still hold the old watch, so it is flagged before the pointer is
        // replaced.
        watch->endedByProgram = true;
    }
    watch = std::make_shared<MediaWatch>(std::move(handler));
    return fresh;
}

bool InterceptRegistry::EndMediaWatch(SessionId session) {
    std::lock_guard lock(mutex_);
    const auto it = mediaWatches_.find(session);
    if (it == mediaWatches_.end()) {
        return false;
    }
    // The flag outlives the map entry for those who still hold the watch. DropSession erases
    // without setting it, which is how the two endings are told apart.
    it->second->endedByProgram = true;
    mediaWatches_.erase(it);
    return true;
}

std::shared_ptr<InterceptRegistry::MediaWatch> InterceptRegistry::MediaWatchOf(
    SessionId session) const {
    std::lock_guard lock(mutex_);
    const auto it = mediaWatches_.find(session);
    return it == mediaWatches_.end() ? nullptr : it->second;
}

void InterceptRegistry::SetHandler(SessionId session, InterceptHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) {
        handlers_[session] = std::move(handler);
    } else {
        handlers_.erase(session);
    }
}

std::vector<InterceptHandler> InterceptRegistry::HandlersFor(SessionId session) const {
    std::lock_guard lock(mutex_);
    std::vector<InterceptHandler> found;
    // Without this test, session 0 would find the shared handler here and again below, and return
    // it twice.
    if (session != 0) {
        if (const auto it = handlers_.find(session); it != handlers_.end()) {
            found.push_back(it->second);
        }
    }
    if (const auto it = handlers_.find(0); it != handlers_.end()) {
        found.push_back(it->second);
    }
    return found;
}

void InterceptRegistry::DropSession(SessionId session) {
    // Key 0 holds the handler for all pages, which must survive the end of any single page.
    if (session == 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    handlers_.erase(session);
    mediaWatches_.erase(session);
    std::erase_if(paused_, [session](const auto& entry) { return entry.first.first == session; });
}

void InterceptRegistry::Track(const Key& key, Paused paused) {
    std::lock_guard lock(mutex_);
    // Tracking a key again replaces the whole entry, including its answered mark and stored body.
    paused_[key] = std::move(paused);
}

void InterceptRegistry::Forget(const Key& key) {
    std::lock_guard lock(mutex_);
    paused_.erase(key);
}

bool InterceptRegistry::ClaimAnswer(const Key& key) {
    std::lock_guard lock(mutex_);
    const auto it = paused_.find(key);
    if (it == paused_.end()) {
        return true;
    }
    // Test and mark happen under one lock, so of two threads claiming the same tracked request one
    // gets true and the other false.
    if (it->second.answered) {
        return false;
    }
    it->second.answered = true;
    return true;
}

bool InterceptRegistry::ClaimUnanswered(const Key& key) {
    std::lock_guard lock(mutex_);
    const auto it = paused_.find(key);
    // Unlike ClaimAnswer, an untracked request gives false here, so a request already forgotten is
    // not claimed again.
    if (it == paused_.end() || it->second.answered) {
        return false;
    }
    it->second.answered = true;
    return true;
}

std::optional<InterceptRegistry::Paused> InterceptRegistry::Find(const Key& key) const {
    std::lock_guard lock(mutex_);
    const auto it = paused_.find(key);
    if (it == paused_.end()) {
        return std::nullopt;
    }
    // The caller gets a copy; a body stored or an answer claimed later does not show up in it.
    return it->second;
}

void InterceptRegistry::StoreBody(const Key& key, const std::string& bodyBase64) {
    std::lock_guard lock(mutex_);
    // A body that arrives after the request was forgotten is dropped; using operator[] here would
    // bring the entry back.
    if (const auto it = paused_.find(key); it != paused_.end()) {
        it->second.bodyBase64 = bodyBase64;
    }
}

}  // namespace corvane::browser::detail
