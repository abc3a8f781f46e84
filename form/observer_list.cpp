#include "form/observer_list.h"

#include <algorithm>

namespace corvane::form {

namespace {

// The lists this thread is notifying from right now, once per pass: a removal made from
// inside a notification must not wait for its own thread.
thread_local std::vector<const void*> passesOfThisThread;

}  // namespace

ObserverList::ObserverList() : observers_(std::make_shared<const std::vector<FormObserver*>>()) {}

void ObserverList::Add(FormObserver* observer) {
    std::lock_guard lock(mutex_);
    auto copy = std::make_shared<std::vector<FormObserver*>>(*observers_);
    copy->push_back(observer);
    observers_ = std::move(copy);
}

void ObserverList::Remove(FormObserver* observer) {
    std::unique_lock lock(mutex_);
    auto copy = std::make_shared<std::vector<FormObserver*>>(*observers_);
    copy->erase(std::remove(copy->begin(), copy->end(), observer), copy->end());
    observers_ = std::move(copy);
    const std::uint64_t removal = ++epoch_;
    const std::size_t own = PassesOfThisThread();
    // Every pass that began before this removal may still hold the observer; passes that
    // begin from now on cannot reach it.
    passEnded_.wait(lock, [&] {
        std::size_t older = 0;
        for (auto it = passes_.begin(); it != passes_.end() && it->first < removal; ++it) {
            older += it->second;
        }
        return older <= own;
    });
}

bool ObserverList::IsRegistered(FormObserver* observer) const {
    std::lock_guard lock(mutex_);
    return std::find(observers_->begin(), observers_->end(), observer) != observers_->end();
}

std::size_t ObserverList::PassesOfThisThread() const {
    return static_cast<std::size_t>(
        std::count(passesOfThisThread.begin(), passesOfThisThread.end(), this));
}

ObserverList::Pass::Pass(const ObserverList& list) : list_(list) {
    std::lock_guard lock(list.mutex_);
    observers_ = list.observers_;
    epoch_ = list.epoch_.load();
    ++list.passes_[epoch_];
    passesOfThisThread.push_back(&list);
}

ObserverList::Pass::~Pass() {
    passesOfThisThread.erase(
        std::find(passesOfThisThread.rbegin(), passesOfThisThread.rend(), &list_).base() - 1);
    {
        std::lock_guard lock(list_.mutex_);
        auto found = list_.passes_.find(epoch_);
        if (--found->second == 0) {
            list_.passes_.erase(found);
        }
    }
    list_.passEnded_.notify_all();
}

bool ObserverList::Pass::Outdated() const {
    return list_.epoch_.load() != epoch_;
}

}  // namespace corvane::form
