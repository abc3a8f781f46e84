#include "tasks/automatic_retries.h"

namespace corvane::tasks {

std::vector<AutomaticRetries::Clock::duration> AutomaticRetries::DefaultDelays() {
    using std::chrono::minutes;
    return {minutes(2), minutes(10), minutes(30)};
}

void AutomaticRetries::Failed(const std::string& articleId, bool mayPass) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[articleId];
    const auto begun = static_cast<std::size_t>(entry.begun);
    entry.waiting = mayPass && begun < delays_.size();
    if (entry.waiting) {
        entry.dueAt = Clock::now() + delays_[begun];
    }
}

bool AutomaticRetries::Due(const std::string& articleId) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(articleId);
    return found != entries_.end() && found->second.waiting && Clock::now() >= found->second.dueAt;
}

int AutomaticRetries::Begin(const std::string& articleId) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[articleId];
    entry.waiting = false;
    return ++entry.begun;
}

void AutomaticRetries::Forget(const std::string& articleId) {
    std::lock_guard lock(mutex_);
    entries_.erase(articleId);
}

}  // namespace corvane::tasks
