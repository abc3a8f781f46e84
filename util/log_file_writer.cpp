#include "util/log_file_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/local_time.h"
#include "util/secret_mask.h"

namespace corvane::util {

namespace {

struct Entry {
    std::chrono::system_clock::time_point stamp;
    std::string text;
    // Lines dropped right after this one because the queue was full.
    std::uint64_t droppedAfter = 0;
};

// A line of the log may hold line breaks of its own; whoever reads the echo (a journal)
// takes each line for one entry, so they become spaces there.
void WriteEcho(std::FILE* stream, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::string flat = line.substr(0, line.size() - 1);
        for (char& c : flat) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        flat += '\n';
        std::fwrite(flat.data(), 1, flat.size(), stream);
    }
    std::fflush(stream);
}

}  // namespace

struct LogFileWriter::State {
    State(std::filesystem::path path, LogFileOptions options)
        : file(std::move(path), options.maxFileBytes, options.keptFiles),
          maxQueued(std::max<std::size_t>(1, options.maxQueuedLines)),
          mask(std::make_shared<const SecretMask>(std::move(options.secrets))) {}

    void Run();

    // Used by the writer thread only.
    RotatingLogFile file;
    bool problemSaid = false;
    const std::size_t maxQueued;

    std::mutex mutex;
    std::condition_variable wake;      // the writer waits for lines or the stop
    std::condition_variable progress;  // Flush and the destructor wait for the writer
    std::deque<Entry> queue;
    // Taken by the writer with each batch.
    std::shared_ptr<const SecretMask> mask;
    std::FILE* echo = nullptr;
    std::uint64_t queued = 0;   // lines ever queued
    std::uint64_t settled = 0;  // of those, lines written or let go after a failure
    bool stopping = false;
    bool finished = false;
};

void LogFileWriter::State::Run() {
    std::deque<Entry> batch;
    std::vector<std::string> lines;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return !queue.empty() || stopping; });
        if (queue.empty()) {
            break;  // stopping, and nothing is left to write
        }
        batch.swap(queue);
        const std::shared_ptr<const SecretMask> batchMask = mask;
        std::FILE* const batchEcho = echo;
        // The disk is written without the lock, so callers keep queuing meanwhile.
        lock.unlock();
        lines.clear();
        for (const Entry& entry : batch) {
            const std::string stamp = LogTimeStamp(entry.stamp);
            lines.push_back(stamp + batchMask->Apply(entry.text) + "\n");
            if (entry.droppedAfter > 0) {
                lines.push_back(stamp + DroppedNote(entry.droppedAfter) + "\n");
            }
        }
        if (batchEcho != nullptr) {
            WriteEcho(batchEcho, lines);
        }
        if (std::string problem = file.Append(lines); !problem.empty() && !problemSaid) {
            problemSaid = true;
            std::fprintf(stderr, "corvane: no log file, the log pane only: %s\n", problem.c_str());
        }
        const std::size_t count = batch.size();
        batch.clear();
        lock.lock();
        settled += count;
        progress.notify_all();
    }
    finished = true;
    progress.notify_all();
}

LogFileWriter::LogFileWriter(std::filesystem::path file, LogFileOptions options)
    : state_(std::make_shared<State>(std::move(file), options)), finishBound_(options.finishBound) {
    // The thread holds the state too: a writer left stuck on the disk at destruction still
    // finds it when the disk answers.
    thread_ = std::thread([state = state_] { state->Run(); });
}

LogFileWriter::~LogFileWriter() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_one();
    const bool finished =
        state_->progress.wait_for(lock, finishBound_, [this] { return state_->finished; });
    lock.unlock();
    if (finished) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void LogFileWriter::Append(std::string_view line) {
    Entry entry{std::chrono::system_clock::now(), std::string(line)};
    std::unique_lock lock(state_->mutex);
    if (state_->queue.size() >= state_->maxQueued) {
        ++state_->queue.back().droppedAfter;
        return;
    }
    const bool wasEmpty = state_->queue.empty();
    state_->queue.push_back(std::move(entry));
    ++state_->queued;
    lock.unlock();
    // The writer sleeps only on an empty queue, so only the first line needs to wake it.
    if (wasEmpty) {
        state_->wake.notify_one();
    }
}

void LogFileWriter::EchoTo(std::FILE* stream) {
    std::lock_guard lock(state_->mutex);
    state_->echo = stream;
}

void LogFileWriter::SetSecrets(std::vector<std::string> secrets) {
    auto mask = std::make_shared<const SecretMask>(std::move(secrets));
    std::lock_guard lock(state_->mutex);
    state_->mask = std::move(mask);
}

bool LogFileWriter::Flush(std::chrono::milliseconds bound) {
    std::unique_lock lock(state_->mutex);
    const std::uint64_t target = state_->queued;
    return state_->progress.wait_for(lock, bound,
                                     [this, target] { return state_->settled >= target; });
}

std::string LogFileWriter::DroppedNote(std::uint64_t count) {
    return "… " + std::to_string(count) + " lines dropped: the log file could not keep up";
}

std::string LogTimeStamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const std::tm local = platform::LocalTime(seconds);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d ", static_cast<int>(milliseconds));
    return text;
}

}  // namespace corvane::util
