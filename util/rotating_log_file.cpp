#include "util/rotating_log_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::util {

namespace {

std::string Problem(std::string_view what, const std::filesystem::path& file, int error) {
    std::string text(what);
    text += " ";
    text += file.string();
    text += ": ";
    text += std::strerror(error);
    return text;
}

}  // namespace

std::filesystem::path RotatedLogFile(const std::filesystem::path& file, int number) {
    std::filesystem::path rotated = file;
    rotated += "." + std::to_string(number);
    return rotated;
}

RotatingLogFile::RotatingLogFile(std::filesystem::path file, std::uint64_t maxBytes, int keptFiles)
    : file_(std::move(file)), maxBytes_(maxBytes), keptFiles_(keptFiles < 0 ? 0 : keptFiles) {}

RotatingLogFile::~RotatingLogFile() {
    Close();
}

void RotatingLogFile::Close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

std::string RotatingLogFile::Open() {
    // Only the file's own folder is made: a folder above it that is missing is not this
    // log's to create (a program folder that went away stays away).
    std::error_code error;
    std::filesystem::create_directory(file_.parent_path(), error);
    if (error) {
        return "cannot create " + file_.parent_path().string() + ": " + error.message();
    }
    do {
        descriptor_ =
            ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0) {
        return Problem("cannot open", file_, errno);
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        const int fstatError = errno;
        Close();
        return Problem("cannot read the size of", file_, fstatError);
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
    // A previous run may have left the file at or over the limit: the first line of this
    // run then starts a fresh file.
    if (size_ >= maxBytes_) {
        return Rotate();
    }
    return {};
}

std::string RotatingLogFile::Rotate() {
    Close();
    // Moving the highest number first keeps every old file until its place is free; the
    // rename onto the last kept number drops the oldest.
    for (int number = keptFiles_ - 1; number >= 1; --number) {
        if (::rename(RotatedLogFile(file_, number).c_str(),
                     RotatedLogFile(file_, number + 1).c_str()) != 0 &&
            errno != ENOENT) {
            return Problem("cannot rotate", RotatedLogFile(file_, number), errno);
        }
    }
    const int moved = keptFiles_ > 0 ? ::rename(file_.c_str(), RotatedLogFile(file_, 1).c_str())
                                     : ::unlink(file_.c_str());
    if (moved != 0 && errno != ENOENT) {
        return Problem("cannot rotate", file_, errno);
    }
    do {
        descriptor_ = ::open(file_.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0) {
        return Problem("cannot open", file_, errno);
    }
    size_ = 0;
    return {};
}

std::string RotatingLogFile::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Problem("cannot write", file_, errno);
        }
        size_ += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string RotatingLogFile::Append(std::span<const std::string> lines) {
    if (descriptor_ < 0) {
        if (std::string problem = Open(); !problem.empty()) {
            return problem;
        }
    }
    std::string chunk;
    for (const std::string& line : lines) {
        if (size_ + chunk.size() > 0 && size_ + chunk.size() + line.size() > maxBytes_) {
            if (std::string problem = WriteAll(chunk); !problem.empty()) {
                return problem;
            }
            chunk.clear();
            if (std::string problem = Rotate(); !problem.empty()) {
                return problem;
            }
        }
        chunk += line;
    }
    return WriteAll(chunk);
}

}  // namespace corvane::util
