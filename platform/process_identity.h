#pragma once

namespace corvane::platform {

// The system's id of this program's process.
long CurrentProcessId();

// True when this program runs with the system's administrator rights (as root).
bool RunsAsAdministrator();

}  // namespace corvane::platform
