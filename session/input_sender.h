#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane::session {

// Sends the user's input to the browser from a thread of its own, in the order it came,
// so the window's thread never waits for the browser's answer. A run of mouse moves that
// the browser has not taken yet collapses into the newest one.
class InputSender {
public:
    InputSender() = default;
    ~InputSender();
    InputSender(const InputSender&) = delete;
    InputSender& operator=(const InputSender&) = delete;

    // Runs `send` after everything posted before it. A `replaceable` send is dropped when
    // another replaceable one is posted right behind it before it ran.
    void Post(std::function<void()> send, bool replaceable = false);

    // Returns once everything posted so far has been sent.
    void Flush();

private:
    struct Item {
        std::function<void()> send;
        bool replaceable = false;
    };

    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<Item> queue_;
    bool sending_ = false;
    bool quit_ = false;
    std::thread thread_;  // started with the first post
};

}  // namespace corvane::session
