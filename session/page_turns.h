#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace corvane::session {

// Turns at the browser's one page. Every user of the browser acts on whatever page is
// current: two at once take the page from under each other (a keyword read lands on an
// author's page, the author's list answer then never reaches the monitor). A user holds a
// turn from its first navigation until it has read what it came for; turns are given in
// the order they were asked for, so a user that takes turn after turn cannot starve the
// others.
class PageTurns {
public:
    // One held turn; let go when it is released or destroyed.
    class Turn {
    public:
        Turn() = default;  // holds nothing
        Turn(Turn&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Turn& operator=(Turn&& other) noexcept;
        ~Turn() { Release(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        void Release() noexcept;
        bool Held() const { return owner_ != nullptr; }

    private:
        friend class PageTurns;
        explicit Turn(PageTurns* owner) : owner_(owner) {}
        PageTurns* owner_ = nullptr;
    };

    // Waits for the page, on a worker. A thread that holds a turn gets another at once, so a
    // user may call another that takes its own. A wait point: on a worker whose stop was
    // requested it gives up its place in the line and ends with util::WorkerStopped. Any other
    // thread (the window's, the kit's) gets an empty turn at once and acts on the page as it
    // finds it.
    Turn Take();

    // True while some thread holds a turn.
    bool Busy();

private:
    void Give() noexcept;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::uint64_t> line_;  // tickets of the threads waiting, first come first
    std::uint64_t nextTicket_ = 0;
    std::thread::id holder_;
    int depth_ = 0;
};

}  // namespace corvane::session
