/*
 * Thin wrappers over process calls; administrator rights go by the effective user id, not the real
 * one.
 */
#include "platform/process_identity.h"

#include <unistd.h>

namespace corvane::platform {

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

long ParentProcessId() {
    return static_cast<long>(::getppid());
}

bool RunsAsAdministrator() {
    return ::geteuid() == 0;
}

}  // namespace corvane::platform
