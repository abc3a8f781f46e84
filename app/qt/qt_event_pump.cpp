/*
 * Makes a wait on the window thread run a nested Qt event loop until a deadline, so the window
 * keeps handling events, even ones that start another wait.
 */
#include "app/qt/qt_event_pump.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "form/pumped_delay.h"

namespace corvane::app::qt {

void InstallQtEventPump() {
    form::InstallWindowThreadPump(&RunEventLoopFor);
}

void RunEventLoopFor(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    // A QTimer counts in int milliseconds; longer waits run as several slices.
    constexpr std::chrono::milliseconds kLongestSlice{24 * 3'600'000};
    const Clock::time_point deadline = Clock::now() + duration;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!QCoreApplication::closingDown()) {
        // Rounded up: 0.4 ms left becomes a 1 ms slice, where truncation would give 0 and end the
        // wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return;
        }
        // A 30-hour wait runs as a slice of 24 hours, then one of about 6.
        timer.start(std::min(left, kLongestSlice));
        loop.exec();
    }
}

}  // namespace corvane::app::qt
