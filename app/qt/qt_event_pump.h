#pragma once

#include <chrono>

namespace corvane::app::qt {

// Makes the calling thread (the GUI thread, once QApplication exists) the window's thread
// for PumpedDelay: a wait there runs RunEventLoopFor, so the window keeps painting and
// taking input.
void InstallQtEventPump();

// Runs a nested event loop until `duration` has passed (or the application is closing).
void RunEventLoopFor(std::chrono::milliseconds duration);

}  // namespace corvane::app::qt
