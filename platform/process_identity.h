#pragma once

namespace corvane::platform {

// The system's id of this program's process.
long CurrentProcessId();

// The id of the process that started this one, for as long as that one runs; once it has
// ended, the system hands this process to another parent, and this tells that one's id.
long ParentProcessId();

// True when this program runs with the system's administrator rights (as root).
bool RunsAsAdministrator();

}  // namespace corvane::platform
