#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace corvane::net {

// Progress of a download job. state 1: after every chunk written, with the total size and
// the bytes done so far (on a transfer thread, while the job's lock is held). state 0: once
// at the end of a complete download. state -1: once at the end of a failed one, with zero
// counts. The final call comes after the job has ended: its file is closed with every byte
// written, and IsActive is false. A stopped job gets no final call. The routine runs on the
// job's own threads, must be safe to call from several of them, must not throw and must
// not call back into the downloader.
using ProgressCallback =
    std::function<void(int jobNumber, int state, std::int64_t totalBytes, std::int64_t doneBytes)>;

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

    // Control of one job by number, or of every job in the list. A pause holds each
    // transfer after its current chunk; a stop ends the job without its final call.
    // Jobs that have ended, and unknown numbers, are left alone.
    static void Pause(int jobNumber);
    static void Resume(int jobNumber);
    static void Stop(int jobNumber);
    static void PauseAll();
    static void ResumeAll();
    static void StopAll();

    // True while the job runs; false once it has ended and closed its file, which is before
    // its final progress call.
    static bool IsActive(int jobNumber);
};

}  // namespace corvane::net
