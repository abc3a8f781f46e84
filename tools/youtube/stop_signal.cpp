/*
 * Runs a watch thread that turns a stop signal, or the end of the parent process, into an orderly
 * stop of the transfers. The watch publishes the request, stops the transfers, calls the
 * registered listener, then gives the main thread a bounded time to finish. Destroying the
 * StopSignal in time ends the watch; otherwise the watch ends the process itself.
 */
#include "tools/youtube/stop_signal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include "net/multipart_downloader.h"
#include "platform/process_identity.h"

namespace corvane::downloader {

namespace {

// How often the watch looks whether the tool's work is over.
constexpr std::chrono::milliseconds kLook{100};
// The status of a process ended by SIGTERM, as a shell reports it.
constexpr int kStoppedStatus = 143;

std::mutex g_listenerMutex;
std::function<void()> g_listener;

}  // namespace

std::atomic<bool> StopSignal::requested_{false};
std::atomic<long> StopSignal::endedParent_{0};

std::string StopSignal::Cause() {
    if (!Requested()) {
        return {};
    }
    // Stored before requested_ is released, so a caller that got past the acquire in Requested()
    // sees it.
    if (const long parent = endedParent_.load(); parent != 0) {
        return "the program that started it (process " + std::to_string(parent) + ") has ended";
    }
    const platform::ServiceSignals::Sender sender = platform::ServiceSignals::FirstStopSender();
    const char* name = sender.signal == SIGINT ? "SIGINT" : "SIGTERM";
    return sender.process != 0
               ? std::string(name) + " from process " + std::to_string(sender.process)
               : std::string(name);
}

StopSignal::StopSignal(std::filesystem::path lockFile, std::chrono::milliseconds bound)
    : lockFile_(std::move(lockFile)), bound_(bound) {
    if (signals_.Installed()) {
        watcher_ = std::thread([this] { Watch(); });
    }
}

StopSignal::~StopSignal() {
    // Must precede the join: the watch leaves its loops only on seeing this flag.
    over_ = true;
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

void StopSignal::Watch() {
    const long parent = platform::ParentProcessId();
    while (signals_.Wait(kLook) != platform::ServiceSignals::Event::kStop) {
        if (over_) {
            return;
        }
        // An orphaned process is given a new parent, so a changed id means the old one has ended.
        if (platform::ParentProcessId() != parent) {
            endedParent_.store(parent);  // the program that started the download has ended
            break;
        }
    }
    requested_.store(true, std::memory_order_release);
    net::MultipartDownloader::StopAll();
    {
        // Held through the call, so ~Listener waits for a running callback and what it captured
        // can then go. The callback must not create or destroy a Listener: that would deadlock.
        std::lock_guard lock(g_listenerMutex);
        if (g_listener) {
            g_listener();
        }
    }
    const auto giveUp = std::chrono::steady_clock::now() + bound_;
    while (!over_) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            std::error_code ignored;
            std::filesystem::remove(lockFile_, ignored);
            std::fflush(stdout);
            // Skips destructors and stdio flushing, hence the removal and flush by hand above.
            std::_Exit(kStoppedStatus);
        }
        signals_.Wait(kLook);  // a second stop ends the process by itself
    }
}

StopSignal::Listener::Listener(std::function<void()> onStop) {
    // A listener set after the stop is not called; check Requested() once it is registered.
    std::lock_guard lock(g_listenerMutex);
    g_listener = std::move(onStop);
}

StopSignal::Listener::~Listener() {
    std::lock_guard lock(g_listenerMutex);
    g_listener = nullptr;
}

}  // namespace corvane::downloader
