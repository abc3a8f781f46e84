#include "platform/unique_fd.h"

#include <unistd.h>

namespace corvane::platform {

void UniqueFd::Reset(int fd) noexcept {
    if (fd_ >= 0) {
        // Not retried on EINTR: on Linux the descriptor is released whatever close says.
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace corvane::platform
