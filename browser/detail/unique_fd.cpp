/*
 * Creates a pipe and hands both descriptors to the caller's pair, which closes whatever it held
 * before and stays untouched when creation fails.
 */
#include "browser/detail/unique_fd.h"

#include <fcntl.h>

namespace corvane::browser::detail {

bool MakePipe(PipePair& pipe) {
    int fds[2];
#if defined(__linux__)
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
#else
    if (::pipe(fds) != 0) {
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
    pipe.read.Reset(fds[0]);
    pipe.write.Reset(fds[1]);
    return true;
}

}  // namespace corvane::browser::detail
