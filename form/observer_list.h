#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "form/form_observer.h"

namespace corvane::form {

// The form model's observers. Notifications run on the thread that changed the model,
// without any lock held, so they may come from several threads at once. Removal waits
// until no notification that could still reach the removed observer is running: once
// Remove returns, the observer may be destroyed (the Qt view's adapters are, while
// workers go on writing).
class ObserverList {
public:
    ObserverList();
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    void Add(FormObserver* observer);
    // May be called from inside a notification, also by the observer being removed: the
    // calling thread's own notifications are not waited for, and they skip the removed
    // observer from then on.
    void Remove(FormObserver* observer);

    template <typename Notify>
    void ForEach(Notify&& notify) const {
        const Pass pass(*this);
        for (FormObserver* observer : pass.Observers()) {
            if (pass.Outdated() && !IsRegistered(observer)) {
                continue;
            }
            notify(*observer);
        }
    }

private:
    using Snapshot = std::shared_ptr<const std::vector<FormObserver*>>;

    // One notification in flight: the observers it reaches and the removal epoch it began
    // in, registered for the time it runs.
    class Pass {
    public:
        explicit Pass(const ObserverList& list);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        const std::vector<FormObserver*>& Observers() const { return *observers_; }
        // True when an observer was removed since the pass began.
        bool Outdated() const;

    private:
        const ObserverList& list_;
        Snapshot observers_;
        std::uint64_t epoch_;
    };

    bool IsRegistered(FormObserver* observer) const;
    std::size_t PassesOfThisThread() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable passEnded_;
    // Copied on write: a pass keeps the list it began with.
    Snapshot observers_;
    // Bumped by every removal; passes of an older epoch may still reach removed observers.
    std::atomic<std::uint64_t> epoch_{0};
    // Passes in flight, by the epoch they began in.
    mutable std::map<std::uint64_t, std::size_t> passes_;
};

}  // namespace corvane::form
