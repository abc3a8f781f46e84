#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::net {

// Progress of a download job. state 1: after data was written, at most every 10 ms per
// transfer and at the end of each block, with the total size and the bytes done so far (on
// a transfer thread, while the job's lock is held). state 0: once
// at the end of a complete download. state -1: once at the end of a failed one, with zero
// counts. The final call comes after the job has ended: its file is closed with every byte
// written, and IsActive is false. A stopped job gets no final call. The routine runs on the
// job's own threads, must be safe to call from several of them, must not throw and must
// not call back into the downloader.
using ProgressCallback =
    std::function<void(int jobNumber, int state, std::int64_t totalBytes, std::int64_t doneBytes)>;

// A block of which a cut-off download left the first `bytes` in the file.
struct BegunBlock {
    std::int64_t number = 0;  // from 1
    std::int64_t bytes = 0;   // from the block's first byte on
};

// What a job starts from when its caller already knows the file: its size from a probe of
// its own, the blocks a cut-off download left in the file, and the validator that keeps a
// resume from mixing two versions of the file. A planned job does not size its file ahead:
// the file grows as bytes are written, so one that fails early is not far larger than what
// it received.
struct RangedJobPlan {
    std::int64_t totalSize = 0;  // > 0; no size request is made
    // The size of every block but the last (0: kBlockSize); a resume keeps the size its
    // kept blocks were counted in.
    std::int64_t blockSize = 0;
    // Numbers (from 1) of blocks already in the file; they are kept and not asked for.
    // The file is then opened as it is, not emptied.
    std::vector<std::int64_t> doneBlocks;
    // Blocks whose start is already in the file: each is asked for from its first missing
    // byte on (a block also in doneBlocks, or with no bytes or all of them, is ignored).
    std::vector<BegunBlock> begunBlocks;
    // Sent as If-Range with every block request (an ETag or a Last-Modified date). A server
    // whose file is no longer that one answers with the whole file: the job fails as
    // "remote changed" instead of writing a second version into the first.
    std::string ifRange;
    // Sent as Referer with every block request when not empty: the page the address was
    // taken from, without which some media servers refuse it.
    std::string referer;
    // A transfer whose average over `minSpeedWindow` stays under this many bytes a second
    // fails the job as too slow (pauses not counted). 0 or 1: only a transfer that receives
    // nothing for the whole window fails.
    std::int64_t minBytesPerSecond = 1;
    std::chrono::seconds minSpeedWindow{60};
    // After bytes of a block were written into the file, before they are reported as
    // progress: how many of the block, from its first byte on and without a gap, are in
    // the file now. On a transfer thread, no lock held.
    std::function<void(std::int64_t blockNumber, std::int64_t bytesInFile)> blockWritten;
    // After a block's last byte is in the file; on a transfer thread, no lock held.
    std::function<void(std::int64_t blockNumber)> blockDone;
    // Once, before the final call of a failed job: why it failed, and whether because the
    // server's file is not the one the plan was made for (another size or validator).
    std::function<void(const std::string& reason, bool remoteChanged)> failed;
};

// Downloads one address into one file with several ranged requests at once: 1 MiB blocks
// handed out in order to up to `threads` transfers, each written straight into its place
// in the file. A job runs on threads of its own and outlives the object that started it.
// Jobs are numbered from 1 in one process-wide list, in the order they were started.
class MultipartDownloader {
public:
    static constexpr std::int64_t kBlockSize = 1048576;

    // Starts a job and returns its number, or -1 when it cannot start: no size known (no
    // Content-Length; the target is then left empty), target not creatable, no thread.
    // A target without an extension is a folder: the file inside is named after the remote
    // file (Content-Location, else the address). A failed start still takes a number.
    // Called on a worker whose stop is requested, it throws WorkerStopped.
    int StartDownload(const std::string& address, const std::filesystem::path& targetPath,
                      int threads, ProgressCallback progress);
    // The same with a plan: no size request, the plan's blocks kept, the file not emptied.
    int StartDownload(const std::string& address, const std::filesystem::path& targetPath,
                      int threads, ProgressCallback progress, RangedJobPlan plan);

    // Control of one job by number, or of every job in the list. A pause holds each
    // transfer after its current chunk, once that is written; a stop ends the job without
    // its final call. Jobs that have ended, and unknown numbers, are left alone.
    static void Pause(int jobNumber);
    static void Resume(int jobNumber);
    static void Stop(int jobNumber);
    static void PauseAll();
    static void ResumeAll();
    static void StopAll();

    // True while the job runs; false once it has ended and closed its file, which is before
    // its final progress call.
    static bool IsActive(int jobNumber);

    // A block size for `totalSize` over `connections` with which every connection fetches
    // the same number of blocks, so that all of them end together: the number of 1 MiB
    // blocks rounded up to whole rounds, the size then shared out evenly (blocks of at least
    // 64 KiB, fewer rounds for files too small for that).
    static std::int64_t BalancedBlockSize(std::int64_t totalSize, int connections);

private:
    static int Launch(const std::string& address, const std::filesystem::path& targetPath,
                      int threads, ProgressCallback progress, std::optional<RangedJobPlan> plan);
};

}  // namespace corvane::net
