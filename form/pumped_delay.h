#pragma once

#include <chrono>
#include <functional>

namespace corvane::form {

enum DelayUnit : int { kMilliseconds = 0, kSeconds = 1, kMinutes = 2, kHours = 3 };

// The only way the program waits. On a worker it sleeps and ends at once, by unwinding,
// when the worker is asked to stop. On the window's thread it runs the installed event
// pump, so the window keeps painting and taking input. Returns true.
bool PumpedDelay(long long amount, int unit = kMilliseconds);
// The same for a duration; what the subsystems' own waits use.
bool PumpedDelay(std::chrono::milliseconds duration);

// The window's thread installs a pump that runs its event loop for a duration; the
// calling thread becomes the window's thread.
void InstallWindowThreadPump(std::function<void(std::chrono::milliseconds)> pump);

// True on the thread that installed the pump.
bool OnWindowThread();

}  // namespace corvane::form
