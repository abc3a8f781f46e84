#include "net/detail/target_file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace corvane::net::detail {

TargetFile::~TargetFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

TargetFile::TargetFile(TargetFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TargetFile& TargetFile::operator=(TargetFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool TargetFile::Create(const std::filesystem::path& path) {
    *this = TargetFile();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

bool TargetFile::Open(const std::filesystem::path& path) {
    *this = TargetFile();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

bool TargetFile::Close() {
    if (fd_ < 0) {
        return true;
    }
    // Linux releases the descriptor even when close reports an error; never retry it.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0;
}

bool TargetFile::Resize(std::int64_t size) {
    return fd_ >= 0 && size >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool TargetFile::WriteAt(std::int64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
        offset += written;
    }
    return true;
}

}  // namespace corvane::net::detail
