#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/service_signals.h"

namespace corvane::downloader {

// SIGTERM and SIGINT end a download cleanly: the transfers stop, the resume record is
// written for the bytes already on the disk, the output's lock file goes, and the tool exits
// with the failure status. Whoever stops a downloader this way (the program, shutting down)
// finds nothing left behind but a part file its next run resumes. Should the clean end take
// longer than `bound`, the lock file is removed and the process ends anyway: the record on
// the disk names only synced bytes, whenever it was written.
//
// The end of the program that started the tool (a crash, kill -9) stops it the same way. A
// download that went on would finish into bin/ with nobody left to move it to the save
// folder, and the program started again would fetch the whole file anew beside it; stopped,
// it is resumed from its record.
class StopSignal {
public:
    StopSignal(std::filesystem::path lockFile, std::chrono::milliseconds bound);
    // Ends the watch; the tool's work is over.
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    static bool Requested() { return requested_.load(std::memory_order_acquire); }
    // Why the download was stopped, once it was: the signal and who sent it, or the end of
    // the program that started the tool. Said with the failure, so a stop nobody expected
    // can be traced.
    static std::string Cause();

    // While it lives, a stop also calls `onStop` (on the watch's thread), so that a wait of
    // the download's own ends as promptly as its transfers.
    class Listener {
    public:
        explicit Listener(std::function<void()> onStop);
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;
    };

private:
    void Watch();

    static std::atomic<bool> requested_;
    static std::atomic<long> endedParent_;  // the parent that had gone; 0: a signal
    platform::ServiceSignals signals_;
    std::filesystem::path lockFile_;
    std::chrono::milliseconds bound_;
    std::atomic<bool> over_{false};
    std::thread watcher_;
};

}  // namespace corvane::downloader
