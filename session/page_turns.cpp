#include "session/page_turns.h"

#include <algorithm>
#include <chrono>

#include "util/stop_state.h"

namespace corvane::session {

namespace {

// A stop request wakes nobody here: a waiter looks at it this often.
constexpr std::chrono::milliseconds kStopLook{20};

}  // namespace

PageTurns::Turn& PageTurns::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        Release();
        owner_ = other.owner_;
        other.owner_ = nullptr;
    }
    return *this;
}

void PageTurns::Turn::Release() noexcept {
    if (owner_ != nullptr) {
        owner_->Give();
        owner_ = nullptr;
    }
}

PageTurns::Turn PageTurns::Take() {
    // The window's thread must stay responsive, and a thread of the kit may be handing an
    // answer to the very visit that holds the page (admission's look-alike search runs
    // there): neither ever waits in the line.
    if (util::ThreadStopState() == nullptr) {
        return Turn();
    }
    std::unique_lock lock(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    if (depth_ > 0 && holder_ == self) {
        ++depth_;
        return Turn(this);
    }
    const std::uint64_t ticket = nextTicket_++;
    line_.push_back(ticket);
    while (depth_ > 0 || line_.front() != ticket) {
        changed_.wait_for(lock, kStopLook);
        try {
            util::ThrowIfStopRequested();
        } catch (...) {
            line_.erase(std::find(line_.begin(), line_.end(), ticket));
            changed_.notify_all();  // the next in line may be the one behind this ticket
            throw;
        }
    }
    line_.pop_front();
    holder_ = self;
    depth_ = 1;
    return Turn(this);
}

bool PageTurns::Busy() {
    std::lock_guard lock(mutex_);
    return depth_ > 0;
}

void PageTurns::Give() noexcept {
    std::lock_guard lock(mutex_);
    if (--depth_ == 0) {
        holder_ = {};
        changed_.notify_all();
    }
}

}  // namespace corvane::session
