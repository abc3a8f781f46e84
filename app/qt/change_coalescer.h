#pragma once

#include <atomic>
#include <chrono>

#include <QObject>
#include <QTimer>

namespace corvane::app::qt {

// Turns a stream of "something changed" pokes from any thread into at most one `due`
// signal per interval on the thread that owns the coalescer (the GUI thread). A worker
// appending thousands of rows thus costs the window one refresh per interval, and a poke
// costs the worker one atomic exchange.
class ChangeCoalescer final : public QObject {
    Q_OBJECT

public:
    explicit ChangeCoalescer(std::chrono::milliseconds interval, QObject* parent = nullptr);

    // Callable from any thread. Every poke is followed by a `due` that starts after it.
    void Poke();

signals:
    void due();

private:
    void Fire();

    QTimer timer_;
    std::atomic<bool> armed_{false};
};

}  // namespace corvane::app::qt
