#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util/rotating_log_file.h"

namespace corvane::util {

struct LogFileOptions {
    std::uint64_t maxFileBytes = RotatingLogFile::kDefaultMaxBytes;
    int keptFiles = RotatingLogFile::kDefaultKeptFiles;
    // Lines waiting for the disk beyond this are dropped, and a note in the file counts
    // them: a stalled disk must cost neither memory without end nor a blocked caller.
    std::size_t maxQueuedLines = 20000;
    // Hidden (SecretMask) in every line before it reaches the file.
    std::vector<std::string> secrets;
    // How long the destructor lets the writer finish the lines still queued.
    std::chrono::milliseconds finishBound = std::chrono::seconds(2);
};

// Appends log lines to a RotatingLogFile from a thread of its own, so a caller on the
// window's thread or on any worker only queues: each line is stamped with the local time
// of its Append ("YYYY-MM-DD HH:MM:SS.mmm "), and the writer takes whatever has queued
// meanwhile as one batch. When the file cannot be opened or written, that is said once on
// standard error and the lines are let go; later batches try the file again.
class LogFileWriter {
public:
    explicit LogFileWriter(std::filesystem::path file, LogFileOptions options = {});
    // Lets the writer finish the queued lines, for at most options.finishBound; a writer
    // stuck on the disk past that is left to end on its own.
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    // Safe from any thread; never waits for the disk.
    void Append(std::string_view line);

    // From now on every line also goes to `stream` (standard output for a run without a
    // window, where a service manager collects it), stamped as in the file, one line each;
    // nullptr stops that. A stream that blocks holds up only the writer thread.
    void EchoTo(std::FILE* stream);

    // Replaces the secrets hidden in the lines written from now on.
    void SetSecrets(std::vector<std::string> secrets);

    // Waits until every line appended before the call is written (or let go after a
    // failure), for at most `bound`. False when the bound ran out first.
    bool Flush(std::chrono::milliseconds bound);

    // The note written in place of lines dropped because the queue was full.
    static std::string DroppedNote(std::uint64_t count);

private:
    struct State;

    // Shared with the writer thread, which may outlive this object (see the destructor).
    std::shared_ptr<State> state_;
    std::chrono::milliseconds finishBound_;
    std::thread thread_;
};

// The stamp a log line starts with: local time "YYYY-MM-DD HH:MM:SS.mmm ".
std::string LogTimeStamp(std::chrono::system_clock::time_point when);

}  // namespace corvane::util
