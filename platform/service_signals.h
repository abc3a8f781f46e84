#pragma once

#include <chrono>

#include "platform/unique_fd.h"

namespace corvane::platform {

// The signals a program run as a service answers, turned into events its main thread
// waits for: SIGTERM and SIGINT ask it to stop, SIGHUP to read its settings again. A second
// SIGTERM or SIGINT ends the process at once, by that signal, as if no handler were set.
// The handlers only write to a pipe, so nothing unsafe runs inside a signal. SIGPIPE is
// ignored meanwhile: standard output may be a pipe whose reader has gone, and a log line
// must not end the program. One object per process; the dispositions it changed are put back
// to the defaults when it goes. A started child process gets the default handlers.
class ServiceSignals {
public:
    enum class Event { kNone, kStop, kReload };

    ServiceSignals();
    ~ServiceSignals();
    ServiceSignals(const ServiceSignals&) = delete;
    ServiceSignals& operator=(const ServiceSignals&) = delete;

    // False when the handlers could not be set (no pipe): signals then act as by default.
    bool Installed() const { return installed_; }

    // Waits for a signal, at most `bound`. A stop that came is reported before a reload.
    Event Wait(std::chrono::milliseconds bound);

    // Who asked for the first stop, once one came: the signal's number and the process that
    // sent it (0 when the system does not tell, as for a key pressed at a terminal).
    struct Sender {
        int signal = 0;
        long process = 0;
    };
    static Sender FirstStopSender();

private:
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    bool installed_ = false;
};

}  // namespace corvane::platform
