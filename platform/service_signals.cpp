#include "platform/service_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace corvane::platform {

namespace {

constexpr char kStopByte = 'S';
constexpr char kReloadByte = 'H';

// Read by the handlers, which may run on any thread: a plain int and a lock-free atomic.
int g_signalPipe = -1;
std::atomic<int> g_stopSignals{0};
std::atomic<int> g_firstStopSignal{0};
std::atomic<long> g_firstStopSender{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long>::is_always_lock_free);

void OnSignal(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (signal == SIGHUP) {
        const char byte = kReloadByte;
        [[maybe_unused]] const ssize_t written = ::write(g_signalPipe, &byte, 1);
    } else if (g_stopSignals.fetch_add(1) > 0) {
        // The second stop: whoever sends it wants the program gone now.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else {
        g_firstStopSignal.store(signal);
        g_firstStopSender.store(info != nullptr ? static_cast<long>(info->si_pid) : 0);
        const char byte = kStopByte;
        [[maybe_unused]] const ssize_t written = ::write(g_signalPipe, &byte, 1);
    }
    errno = savedErrno;
}

void SetDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

void SetHandler(int signal) {
    struct sigaction action {};
    action.sa_sigaction = &OnSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

ServiceSignals::ServiceSignals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readEnd_.Reset(ends[0]);
    writeEnd_.Reset(ends[1]);
    g_signalPipe = writeEnd_.Get();
    g_stopSignals.store(0);
    g_firstStopSignal.store(0);
    g_firstStopSender.store(0);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SetHandler(signal);
    }
    SetDisposition(SIGPIPE, SIG_IGN);
    installed_ = true;
}

ServiceSignals::~ServiceSignals() {
    if (!installed_) {
        return;
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        SetDisposition(signal, SIG_DFL);
    }
    g_signalPipe = -1;
}

ServiceSignals::Sender ServiceSignals::FirstStopSender() {
    return {g_firstStopSignal.load(), g_firstStopSender.load()};
}

ServiceSignals::Event ServiceSignals::Wait(std::chrono::milliseconds bound) {
    if (!installed_) {
        ::usleep(static_cast<useconds_t>(bound.count()) * 1000);
        return Event::kNone;
    }
    pollfd watched{readEnd_.Get(), POLLIN, 0};
    // SA_RESTART does not restart poll: when interrupted it gives kNone, and the handler's byte
    // waits in the pipe for the next call.
    if (::poll(&watched, 1, static_cast<int>(bound.count())) <= 0) {
        return Event::kNone;
    }
    Event event = Event::kNone;
    char bytes[64];
    ssize_t count = 0;
    // Drains the pipe, so H, S, H become one kStop; the non-blocking read ends the loop once it is
    // empty.
    while ((count = ::read(readEnd_.Get(), bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes[i] == kStopByte) {
                event = Event::kStop;
            } else if (event == Event::kNone) {
                event = Event::kReload;
            }
        }
    }
    return event;
}

}  // namespace corvane::platform
