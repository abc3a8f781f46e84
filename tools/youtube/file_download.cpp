#include "tools/youtube/file_download.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "net/file_fetch.h"
#include "net/multipart_downloader.h"
#include "platform/disk_file.h"
#include "tools/youtube/part_record.h"
#include "tools/youtube/stop_signal.h"
#include "util/atomic_file.h"

namespace corvane::downloader {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRecordInterval = std::chrono::seconds(1);
// A record due when the download's last bytes are expected within this time waits for them
// instead: its flush would come just before the final one, and the end of a short video
// would pay for two.
constexpr auto kEndWait = std::chrono::milliseconds(100);
// How often a stopped download looks whether its transfers have ended.
constexpr auto kStopLook = std::chrono::milliseconds(10);
constexpr const char* kStoppedFailure = "stopped";
// Recorded bytes asked for again before a resume from a server without a validator.
constexpr std::int64_t kOverlapBytes = 64 * 1024;
// Between two attempts of a download whose transfer broke off.
constexpr std::chrono::milliseconds kRetryPause{1000};

std::filesystem::path WithSuffix(const std::filesystem::path& file, const char* suffix) {
    std::filesystem::path result = file;
    result += suffix;
    return result;
}

std::int64_t SizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

void RemoveQuietly(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
}

// Puts the file's bytes on the disk, so that what a record or a rename vouches for
// survives a power loss as well as a kill.
bool SyncData(const std::filesystem::path& file) {
    platform::DiskFile part;
    if (part.Open(file, platform::FileOpening::kExisting)) {
        return false;
    }
    const bool synced = !part.SyncData();
    return !part.Close() && synced;
}

std::optional<PartRecord> LoadRecord(const std::filesystem::path& recordPath,
                                     const std::filesystem::path& part) {
    std::ifstream in(recordPath, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::optional<PartRecord> record = ParsePartRecord(text);
    // The part file grows as bytes are written into it and is cut back to the recorded
    // ones after a failure: one shorter than what the record names, or longer than the
    // whole file, does not belong to it.
    const std::int64_t partSize = SizeOf(part);
    if (record && (partSize < record->RecordedEnd() || partSize > record->size)) {
        record.reset();
    }
    return record;
}

std::string ReadPart(const std::filesystem::path& part, std::int64_t first, std::int64_t length) {
    std::ifstream in(part, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (!in.seekg(first) || !in.read(bytes.data(), length)) {
        return {};
    }
    return bytes;
}

enum class Overlap { kSame, kDifferent, kFailed };

// Without a validator, the server cannot tell whether its file is still the one the part
// holds bytes of, and a file replaced by one of the same size would be mixed into them.
// The last recorded bytes before the first missing one are asked for again and compared.
Overlap CompareOverlap(const CommandLine& line, const std::filesystem::path& part,
                       const PartRecord& record, const net::TransferLimits& limits,
                       std::string& failure) {
    const RecordedExtent extent = FirstRecordedExtent(record);
    if (extent.end <= extent.first) {
        return Overlap::kSame;  // nothing recorded, nothing to mix
    }
    const std::int64_t first = std::max(extent.first, extent.end - kOverlapBytes);
    const net::RangeOutcome fetched =
        net::FetchRange(line.address, first, extent.end - first, limits, line.referer);
    if (!fetched.answered) {
        failure = fetched.failure;
        return Overlap::kFailed;
    }
    return fetched.bytes && *fetched.bytes == ReadPart(part, first, extent.end - first)
               ? Overlap::kSame
               : Overlap::kDifferent;
}

// The last step of a complete download. The record goes first: a crash between the two
// steps then leaves a part file without a record, which is started over, never a record
// that vouches for a part file that is no longer there.
std::string Finish(const std::filesystem::path& part, const std::filesystem::path& recordPath,
                   const std::filesystem::path& output) {
    if (!SyncData(part)) {
        return "cannot write " + part.string();
    }
    RemoveQuietly(recordPath);
    std::error_code error;
    std::filesystem::rename(part, output, error);
    return error ? "cannot rename " + part.string() + " to " + output.string() + ": " +
                       error.message()
                 : std::string();
}

// Keeps the record of a ranged download current: blocks reported done, and how far the
// blocks in flight have come, go into it at most once a second, and only after the part
// file's data is on the disk, so the record never names a byte that could still be lost.
class RecordKeeper {
public:
    RecordKeeper(std::filesystem::path recordPath, std::filesystem::path part, PartRecord record)
        : recordPath_(std::move(recordPath)), part_(std::move(part)), record_(std::move(record)) {
        for (const BegunBlock& begun : record_.begunBlocks) {
            inFlight_[begun.number] = begun.bytes;
        }
    }

    // From the job's transfer threads.
    void BlockWritten(std::int64_t number, std::int64_t bytes) {
        std::lock_guard lock(mutex_);
        inFlight_[number] = bytes;
        wroteAny_ = true;
    }
    void BlockDone(std::int64_t number) {
        std::lock_guard lock(mutex_);
        inFlight_.erase(number);
        pending_.push_back(number);
        wroteAny_ = true;
    }
    // Whether this job put any byte into the part file.
    bool WroteAny() {
        std::lock_guard lock(mutex_);
        return wroteAny_;
    }
    const PartRecord& Record() const { return record_; }

    void SaveIfDue() {
        if (Clock::now() - lastSave_ >= kRecordInterval) {
            Save();
        }
    }
    void Save() {
        lastSave_ = Clock::now();
        // Taken before the part's data is synced: the sync then covers every byte named.
        std::vector<std::int64_t> taken;
        std::vector<BegunBlock> begun;
        {
            std::lock_guard lock(mutex_);
            taken.swap(pending_);
            for (const auto& [number, bytes] : inFlight_) {
                if (bytes > 0 && bytes < record_.BlockLength(number)) {
                    begun.push_back({number, bytes});
                }
            }
        }
        if ((taken.empty() && begun == record_.begunBlocks) || !SyncData(part_)) {
            std::lock_guard lock(mutex_);
            pending_.insert(pending_.end(), taken.begin(), taken.end());
            return;
        }
        std::vector<std::int64_t>& done = record_.doneBlocks;
        done.insert(done.end(), taken.begin(), taken.end());
        std::sort(done.begin(), done.end());
        done.erase(std::unique(done.begin(), done.end()), done.end());
        std::erase_if(begun, [&done](const BegunBlock& block) {
            return std::binary_search(done.begin(), done.end(), block.number);
        });
        record_.begunBlocks = std::move(begun);
        // A record that cannot be written leaves the last one, which is still true. Its own
        // flush is not needed: one lost to a power cut leaves the one before (or none), and
        // either names only bytes synced before it.
        util::WriteFileAtomically(recordPath_, FormatPartRecord(record_),
                                  util::Durability::kProcessCrashSafe);
    }

private:
    std::filesystem::path recordPath_;
    std::filesystem::path part_;
    PartRecord record_;
    Clock::time_point lastSave_ = Clock::now();
    std::mutex mutex_;
    std::vector<std::int64_t> pending_;
    std::map<std::int64_t, std::int64_t> inFlight_;  // block number: bytes in the file
    bool wroteAny_ = false;
};

// A failed attempt leaves no more part file than its record names: bytes past the last
// recorded one were never vouched for, and a server that announced far more than it sent
// must not leave a file of the announced size behind.
void CutBackToRecord(const std::filesystem::path& part, const PartRecord& record) {
    const std::int64_t end = record.RecordedEnd();
    if (SizeOf(part) > end) {
        std::error_code error;
        std::filesystem::resize_file(part, static_cast<std::uintmax_t>(end), error);
    }
}

enum class RangedEnd { kComplete, kFailed, kRemoteChanged, kRangesRefused };

struct RangedOutcome {
    RangedEnd end = RangedEnd::kFailed;
    std::string failure;
    // The record names more bytes than it did before the attempt.
    bool gained = false;
};

// One job of the ranged downloader into `part`, keeping the bytes `kept` already holds.
RangedOutcome FetchInRanges(const CommandLine& line, const std::filesystem::path& part,
                            const std::filesystem::path& recordPath,
                            const net::RemoteFileInfo& remote,
                            const std::optional<PartRecord>& kept, ProgressPrinter& progress) {
    PartRecord record;
    record.size = remote.size;
    // Blocks sized so that the connections end together; a resume keeps the size its
    // blocks were counted in.
    record.blockSize =
        kept ? kept->blockSize
             : net::MultipartDownloader::BalancedBlockSize(remote.size, line.connections);
    record.etag = remote.etag;
    record.lastModified = remote.lastModified;
    if (kept) {
        record.doneBlocks = kept->doneBlocks;
        record.begunBlocks = kept->begunBlocks;
    }
    const std::int64_t keptBytes = record.RecordedBytes();
    RecordKeeper keeper(recordPath, part, record);

    std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> finalState;
    std::string failure;
    bool remoteChanged = false;
    std::atomic<std::int64_t> bytesDone{keptBytes};

    net::RangedJobPlan plan;
    plan.totalSize = remote.size;
    plan.blockSize = record.blockSize;
    plan.doneBlocks = record.doneBlocks;
    for (const BegunBlock& begun : record.begunBlocks) {
        plan.begunBlocks.push_back({begun.number, begun.bytes});
    }
    plan.ifRange = IfRangeValidator(remote);
    plan.referer = line.referer;
    plan.minBytesPerSecond = line.minBytesPerSecond;
    plan.minSpeedWindow = std::chrono::seconds(line.minSpeedSeconds);
    plan.blockWritten = [&keeper](std::int64_t number, std::int64_t bytes) {
        keeper.BlockWritten(number, bytes);
    };
    plan.blockDone = [&keeper](std::int64_t number) { keeper.BlockDone(number); };
    plan.failed = [&](const std::string& reason, bool changed) {
        std::lock_guard lock(mutex);
        failure = reason;
        remoteChanged = changed;
    };
    progress.Begin(keptBytes);
    const int job = net::MultipartDownloader().StartDownload(
        line.address, part, line.connections,
        [&](int, int state, std::int64_t total, std::int64_t done) {
            if (state == 1) {
                bytesDone.store(done, std::memory_order_relaxed);
                progress.Report(total, done);
                return;
            }
            std::lock_guard lock(mutex);
            finalState = state;
            ended.notify_all();
        },
        std::move(plan));
    if (job < 0) {
        return {RangedEnd::kFailed, "cannot write " + part.string()};
    }
    const StopSignal::Listener stopListener([&] {
        std::lock_guard lock(mutex);
        ended.notify_all();
    });
    if (StopSignal::Requested()) {
        net::MultipartDownloader::Stop(job);  // asked while the job was being started
    }
    {
        // The final call comes once the job has closed the file; until then the record
        // follows the blocks as they come. A stopped job gets no final call.
        const auto jobEnded = [&] { return finalState.has_value() || StopSignal::Requested(); };
        std::int64_t doneBefore = bytesDone;
        Clock::time_point before = Clock::now();
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, kRecordInterval, jobEnded)) {
            const std::int64_t done = bytesDone;
            const Clock::time_point now = Clock::now();
            const double rate = static_cast<double>(done - doneBefore) /
                                std::chrono::duration<double>(now - before).count();
            doneBefore = done;
            before = now;
            if (static_cast<double>(remote.size - done) <
                    rate * std::chrono::duration<double>(kEndWait).count() &&
                ended.wait_for(lock, kEndWait, jobEnded)) {
                break;
            }
            lock.unlock();
            keeper.SaveIfDue();
            lock.lock();
        }
    }
    if (StopSignal::Requested()) {
        // Its transfers write no more once it is inactive; the record then names all they
        // put on the disk.
        while (net::MultipartDownloader::IsActive(job)) {
            std::this_thread::sleep_for(kStopLook);
        }
        keeper.Save();
        CutBackToRecord(part, keeper.Record());
        return {RangedEnd::kFailed, kStoppedFailure};
    }
    if (*finalState == 0 && SizeOf(part) == remote.size) {
        progress.Finish(remote.size, remote.size);
        return {RangedEnd::kComplete, {}};
    }
    keeper.Save();
    std::lock_guard lock(mutex);
    if (remoteChanged) {
        return {RangedEnd::kRemoteChanged, failure};
    }
    // Some servers answer a probe's range but not the others: one stream will do.
    if (!kept && !keeper.WroteAny()) {
        return {RangedEnd::kRangesRefused, failure};
    }
    CutBackToRecord(part, keeper.Record());
    return {RangedEnd::kFailed, failure.empty() ? std::string("the download failed") : failure,
            keeper.Record().RecordedBytes() > keptBytes};
}

std::string FetchInOneStream(const CommandLine& line, const std::filesystem::path& part,
                             const net::TransferLimits& limits, std::int64_t knownSize,
                             ProgressPrinter& progress) {
    progress.Begin(0);
    const net::FetchOutcome outcome = net::FetchToFile(
        line.address, part,
        [&progress](std::int64_t total, std::int64_t done) { progress.Report(total, done); },
        limits, knownSize, line.referer);
    if (!outcome.complete) {
        return outcome.failure;
    }
    progress.Finish(outcome.size, outcome.size);
    return {};
}

// The bytes the download still has to put on the disk must fit on it: a size beyond the
// free space, true or announced by a broken server, is refused before anything is made.
std::string CheckFreeSpace(const std::filesystem::path& output, std::int64_t needed) {
    std::filesystem::path folder = output.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    if (error || needed <= 0 || static_cast<std::uintmax_t>(needed) <= space.available) {
        return {};
    }
    return "not enough free space: the file needs " + std::to_string(needed) + " more bytes, " +
           folder.string() + " has " + std::to_string(space.available) + " bytes free";
}

// Waits `pause`, or less when the download is stopped meanwhile; false when it was.
bool PauseUnlessStopped(std::chrono::milliseconds pause) {
    std::mutex mutex;
    std::condition_variable woken;
    const StopSignal::Listener listener([&] {
        std::lock_guard lock(mutex);
        woken.notify_all();
    });
    std::unique_lock lock(mutex);
    return !woken.wait_for(lock, pause, [] { return StopSignal::Requested(); });
}

struct Attempt {
    std::string failure;  // empty: the output is complete
    // The transfer broke off after it had put new bytes on the disk: the next attempt
    // resumes from there.
    bool worthAnother = false;
};

Attempt DownloadOnce(const CommandLine& line, const std::filesystem::path& part,
                     const std::filesystem::path& recordPath, const net::TransferLimits& limits,
                     ProgressPrinter& progress) {
    // A file replaced on the server while it was downloaded is started over once with the
    // new version; a second change in a row is a failure rather than a loop.
    for (int change = 0; change < 2; ++change) {
        const net::RemoteFileInfo remote = net::ProbeRemoteFile(line.address, limits, line.referer);
        if (StopSignal::Requested()) {
            return {kStoppedFailure};
        }
        if (!remote.failure.empty()) {
            return {remote.failure};
        }
        std::optional<PartRecord> kept = LoadRecord(recordPath, part);
        if (kept && !IsSameRemoteFile(*kept, remote)) {
            kept.reset();
        }
        if (kept && IfRangeValidator(remote).empty()) {
            std::string failure;
            const Overlap overlap = CompareOverlap(line, part, *kept, limits, failure);
            if (overlap == Overlap::kFailed) {
                return {failure};
            }
            if (overlap == Overlap::kDifferent) {
                kept.reset();
            }
        }
        if (!kept) {
            // Bytes nobody recorded, or of another version of the file: never kept.
            RemoveQuietly(recordPath);
            RemoveQuietly(part);
        }
        if (std::string failure =
                CheckFreeSpace(line.output, remote.size - (kept ? kept->RecordedBytes() : 0));
            !failure.empty()) {
            return {failure};
        }
        if (remote.acceptsRanges && remote.size > 0) {
            const RangedOutcome ranged =
                FetchInRanges(line, part, recordPath, remote, kept, progress);
            if (ranged.end == RangedEnd::kComplete) {
                return {Finish(part, recordPath, line.output)};
            }
            if (ranged.end == RangedEnd::kFailed) {
                return {ranged.failure, ranged.gained && !StopSignal::Requested()};
            }
            RemoveQuietly(recordPath);
            RemoveQuietly(part);
            if (ranged.end == RangedEnd::kRemoteChanged) {
                continue;
            }
        }
        // One stream starts from the first byte whatever came before: nothing to resume.
        const std::string failure = FetchInOneStream(line, part, limits, remote.size, progress);
        return {failure.empty() ? Finish(part, recordPath, line.output) : failure};
    }
    return {"the file on the server changed while it was downloaded"};
}

}  // namespace

std::string DownloadFile(const CommandLine& line, ProgressPrinter& progress) {
    const std::filesystem::path part = WithSuffix(line.output, ".part");
    const std::filesystem::path recordPath = WithSuffix(line.output, ".part.state");
    // Left by earlier versions, which could not resume a ranged download.
    RemoveQuietly(WithSuffix(line.output, ".ranges.part"));
    net::TransferLimits limits;
    limits.minBytesPerSecond = line.minBytesPerSecond;
    limits.minSpeedWindow = std::chrono::seconds(line.minSpeedSeconds);

    // Only an attempt that brought bytes is tried again: a refusal, an error answer or a
    // server that sends nothing would answer the same way a second later. Each try probes
    // anew, so a file gone from the server or a disk now full ends the download at once.
    for (int tried = 1;; ++tried) {
        const Attempt attempt = DownloadOnce(line, part, recordPath, limits, progress);
        if (!attempt.worthAnother || tried >= line.maxTries) {
            return attempt.failure;
        }
        // On stderr, whose last line the program shows as the reason of a failure: the
        // final one still comes last.
        std::fprintf(stderr, "youtube.exe: %s; trying again (%d of %d)\n", attempt.failure.c_str(),
                     tried + 1, line.maxTries);
        std::fflush(stderr);
        if (!PauseUnlessStopped(kRetryPause)) {
            return kStoppedFailure;
        }
    }
}

}  // namespace corvane::downloader
