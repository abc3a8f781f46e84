/*
 * One thread, started by the first Post, runs queued sends one at a time. mutex_ guards the queue
 * and both flags; wake_ signals work or quitting, drained_ an idle queue.
 */
#include "session/input_sender.h"

#include <utility>

namespace corvane::session {

InputSender::~InputSender() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void InputSender::Post(std::function<void()> send, bool replaceable) {
    {
        std::lock_guard lock(mutex_);
        // Only the last entry may be replaced, which preserves order: move, move, key, move, with
        // none taken yet, leaves three sends.
        if (replaceable && !queue_.empty() && queue_.back().replaceable) {
            queue_.back().send = std::move(send);
        } else {
            queue_.push_back({std::move(send), replaceable});
        }
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Run(); });
        }
    }
    wake_.notify_one();
}

void InputSender::Flush() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return (queue_.empty() && !sending_) || quit_; });
}

void InputSender::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        // Quitting wins over remaining work: sends still queued are dropped.
        if (quit_) {
            break;
        }
        Item item = std::move(queue_.front());
        queue_.pop_front();
        sending_ = true;
        // Unlocked so Post can queue during a slow send; sending_ keeps Flush waiting for it.
        lock.unlock();
        item.send();
        lock.lock();
        sending_ = false;
        if (queue_.empty()) {
            drained_.notify_all();
        }
    }
    drained_.notify_all();
}

}  // namespace corvane::session
