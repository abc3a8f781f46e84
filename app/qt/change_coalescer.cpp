#include "app/qt/change_coalescer.h"

namespace corvane::app::qt {

ChangeCoalescer::ChangeCoalescer(std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &ChangeCoalescer::Fire);
}

void ChangeCoalescer::Poke() {
    if (armed_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    // A timer may only be started on its own thread; the hop is queued even from the GUI
    // thread, which is harmless and keeps one path.
    QMetaObject::invokeMethod(
        this, [this] { timer_.start(); }, Qt::QueuedConnection);
}

void ChangeCoalescer::Fire() {
    // Disarmed before the listeners read the pending changes: a change that lands while
    // they read re-arms and brings another `due`, so nothing is left unshown.
    armed_.store(false, std::memory_order_release);
    emit due();
}

}  // namespace corvane::app::qt
