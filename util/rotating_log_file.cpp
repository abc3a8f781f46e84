#include "util/rotating_log_file.h"

#include <system_error>
#include <utility>

namespace corvane::util {

namespace {

std::string Problem(std::string_view what, const std::filesystem::path& file,
                    const std::error_code& error) {
    std::string text(what);
    text += " ";
    text += file.string();
    text += ": ";
    text += error.message();
    return text;
}

bool IsMissing(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory;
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
    out_ = platform::DiskFile();
}

std::string RotatingLogFile::Open() {
    // Only the file's own folder is made: a folder above it that is missing is not this
    // log's to create (a program folder that went away stays away).
    std::error_code error;
    std::filesystem::create_directory(file_.parent_path(), error);
    if (error) {
        return "cannot create " + file_.parent_path().string() + ": " + error.message();
    }
    error = out_.Open(file_, platform::FileOpening::kAppend);
    if (error) {
        return Problem("cannot open", file_, error);
    }
    error = out_.Size(size_);
    if (error) {
        Close();
        return Problem("cannot read the size of", file_, error);
    }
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
    std::error_code error;
    for (int number = keptFiles_ - 1; number >= 1; --number) {
        std::filesystem::rename(RotatedLogFile(file_, number), RotatedLogFile(file_, number + 1),
                                error);
        if (error && !IsMissing(error)) {
            return Problem("cannot rotate", RotatedLogFile(file_, number), error);
        }
    }
    if (keptFiles_ > 0) {
        std::filesystem::rename(file_, RotatedLogFile(file_, 1), error);
    } else {
        std::filesystem::remove(file_, error);
    }
    if (error && !IsMissing(error)) {
        return Problem("cannot rotate", file_, error);
    }
    error = out_.Open(file_, platform::FileOpening::kAppendEmptied);
    if (error) {
        return Problem("cannot open", file_, error);
    }
    size_ = 0;
    return {};
}

std::string RotatingLogFile::WriteAll(std::string_view bytes) {
    if (const std::error_code error = out_.Write(bytes, &size_); error) {
        return Problem("cannot write", file_, error);
    }
    return {};
}

std::string RotatingLogFile::Append(std::span<const std::string> lines) {
    if (!out_.IsOpen()) {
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
