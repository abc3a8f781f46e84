#pragma once

#include <chrono>
#include <thread>

#include <QApplication>
#include <QCoreApplication>

namespace corvane::app::qt::testing {

// The one QApplication of the test run, made on first use on the test thread. The suite
// runs with QT_QPA_PLATFORM=offscreen; a run started by hand gets the same.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Deliberately never destroyed: Qt must not be torn down by static destructors after
    // main has returned.
    static auto* application = new QApplication(argc, argv);
    return *application;
}

// Runs the event loop until `done` holds; false when `limit` passed first.
template <typename Predicate>
bool ProcessEventsUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace corvane::app::qt::testing
