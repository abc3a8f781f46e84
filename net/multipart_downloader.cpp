#include "net/multipart_downloader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "net/detail/answer_checks.h"
#include "net/detail/ascii_text.h"
#include "net/detail/content_range.h"
#include "net/detail/curl_handle.h"
#include "net/detail/curl_transfer.h"
#include "net/detail/header_helpers.h"
#include "net/detail/request_setup.h"
#include "net/detail/speed_floor.h"
#include "net/detail/target_file.h"
#include "util/charset.h"
#include "util/text.h"

namespace corvane::net {

namespace {

using Clock = std::chrono::steady_clock;

enum JobState : int { kRunning = 0, kStopped = 1, kPaused = 2, kFailed = -1 };
enum class Control { Pause, Resume, Stop };

// Sent with the size request and every block request.
constexpr std::string_view kFixedHeaders[] = {
    "Accept: */*",
    "Accept-Language: zh-cn",
    // The body goes into the file as it comes: an encoded one would be refused, so none is
    // asked for.
    "Accept-Encoding: identity",
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
    "Pragma: no-cache",
};
// libcurl's receive buffer: large reads mean few system calls and few callbacks.
constexpr long kReadBytes = 512 * 1024;
// Received bytes are written to the file in pieces of about this size, at the end of each
// block, and whenever progress is due; progress goes out at most this often per transfer.
constexpr std::size_t kWriteBytes = 256 * 1024;
constexpr auto kProgressInterval = std::chrono::milliseconds(10);
// Balanced blocks are never smaller than this: tiny ranges cost a request each.
constexpr std::int64_t kSmallestBlock = 64 * 1024;
constexpr long kConnectMilliseconds = 60000;
constexpr size_t kMaxContentLocation = 255;
constexpr const char* kRemoteChanged = "the file on the server changed";

struct DownloadJob {
    int jobNumber = 0;
    std::string address;
    ProgressCallback progress;
    detail::TargetFile file;
    std::int64_t totalSize = 0;
    std::int64_t blockSize = MultipartDownloader::kBlockSize;
    std::int64_t blockCount = 0;
    int threadLimit = 1;
    std::vector<bool> kept;  // by block number - 1: already in the file, not asked for
    // By block number - 1: bytes from the block's start already in the file, asked from
    // there on.
    std::vector<std::int64_t> present;
    bool anyKept = false;  // a block or the start of one was in the file before the job
    std::string ifRange;
    std::string referer;
    std::int64_t minBytesPerSecond = 1;
    std::chrono::seconds minSpeedWindow{60};
    std::function<void(std::int64_t, std::int64_t)> blockWritten;
    std::function<void(std::int64_t)> blockDone;
    std::function<void(const std::string&, bool)> failed;

    // Guards everything below; `changed` wakes paused transfers on every state change.
    std::mutex lock;
    std::condition_variable changed;
    int state = kRunning;
    // `state` for a look without the lock, on every received chunk; written under the lock.
    std::atomic<int> quickState{kRunning};
    std::int64_t blocksStarted = 0;  // the highest block number handed out or passed over
    std::int64_t bytesDone = 0;
    std::string failure;  // the first reason the job failed for
    bool remoteChanged = false;
};

// The process-wide job list. An entry stays for good; it points at its job only while the
// job's manager thread holds it, so control calls on an ended job find nothing.
class JobList {
public:
    int Reserve() {
        std::lock_guard guard(mutex_);
        jobs_.emplace_back();
        return static_cast<int>(jobs_.size());
    }
    void Attach(int jobNumber, const std::shared_ptr<DownloadJob>& job) {
        std::lock_guard guard(mutex_);
        jobs_[static_cast<size_t>(jobNumber - 1)] = job;
    }
    // Takes an ended job off the list: control calls and IsActive no longer find it.
    void Detach(int jobNumber) {
        std::lock_guard guard(mutex_);
        jobs_[static_cast<size_t>(jobNumber - 1)].reset();
    }
    std::shared_ptr<DownloadJob> Find(int jobNumber) {
        std::lock_guard guard(mutex_);
        if (jobNumber < 1 || static_cast<size_t>(jobNumber) > jobs_.size()) {
            return nullptr;
        }
        return jobs_[static_cast<size_t>(jobNumber - 1)].lock();
    }
    std::vector<std::shared_ptr<DownloadJob>> Active() {
        std::lock_guard guard(mutex_);
        std::vector<std::shared_ptr<DownloadJob>> active;
        for (const auto& entry : jobs_) {
            if (auto job = entry.lock()) {
                active.push_back(std::move(job));
            }
        }
        return active;
    }

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<DownloadJob>> jobs_;
};

JobList& Jobs() {
    // Never destroyed: job threads may still run while the process exits.
    static auto* jobs = new JobList;
    return *jobs;
}

void Apply(DownloadJob& job, Control control) {
    {
        std::lock_guard guard(job.lock);
        if (control == Control::Pause && job.state == kRunning) {
            job.state = kPaused;
        } else if (control == Control::Resume && job.state == kPaused) {
            job.state = kRunning;
        } else if (control == Control::Stop && (job.state == kRunning || job.state == kPaused)) {
            job.state = kStopped;
        }
        job.quickState.store(job.state, std::memory_order_release);
    }
    job.changed.notify_all();
}

void Fail(DownloadJob& job, std::string reason, bool remoteChanged = false) {
    {
        std::lock_guard guard(job.lock);
        if (job.state != kStopped) {
            if (job.state != kFailed) {
                job.failure = std::move(reason);
                job.remoteChanged = remoteChanged;
            }
            job.state = kFailed;
            job.quickState.store(kFailed, std::memory_order_release);
        }
    }
    job.changed.notify_all();
}

bool Ending(DownloadJob& job) {
    std::lock_guard guard(job.lock);
    return job.state == kStopped || job.state == kFailed;
}

bool AppendFixedHeaders(detail::CurlHeaderList& list) {
    for (std::string_view line : kFixedHeaders) {
        if (!list.Append(line)) {
            return false;
        }
    }
    return list.Append("Expect:");
}

// Every request of a job goes direct, whatever proxy the environment names.
bool PrepareJobGet(CURL* easy, const std::string& address, const detail::CurlHeaderList& headers,
                   bool follow) {
    return detail::PrepareGet(easy, address, headers, follow) && detail::ApplyProxy(easy, "") &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectMilliseconds) == CURLE_OK;
}

// Requests `address` and keeps only the head of the final answer: the body is cut off at
// its first byte. Empty when no head arrived. On a stopped worker it throws WorkerStopped.
std::string FetchHead(const std::string& address, detail::CurlHeaderList& headers, bool follow) {
    detail::ResponseCapture capture;
    detail::CurlEasy easy = detail::MakeEasyHandle();
    if (!easy || !PrepareJobGet(easy.get(), address, headers, follow) ||
        !detail::ApplyTimeouts(easy.get(), kConnectMilliseconds) || !capture.Attach(easy.get())) {
        return {};
    }
    capture.SetBodySink([](std::string_view) { return false; });
    detail::RunWorkerTransfer(easy.get());
    return capture.HeadComplete() ? capture.HeaderBlock() : std::string();
}

// The name of the remote file: its Content-Location, else the address; the last '/'
// separated piece without its query, made safe as one file-name component.
std::string RemoteFileName(const std::string& address) {
    detail::CurlHeaderList headers;
    const auto uptime =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count();
    std::string name;
    if (headers.Append("User-Agent: 我的下载" + std::to_string(uptime)) &&
        headers.Append("Accept:") && headers.Append("Expect:")) {
        const std::string location =
            detail::ResponseHeaderValue(FetchHead(address, headers, false), "Content-Location");
        name = util::CutAtCharacter(location, kMaxContentLocation);
    }
    if (name.empty()) {
        name = address;
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.find('?'));
    return util::SafeFileNameComponent(name);
}

struct BlockAnswer {
    bool fits = false;
    std::string refusal;  // why not, when it does not fit
    bool remoteChanged = false;
};

// Whether the answer to the block at `start` is its range of this very file: 206 starting
// where the block starts with the job's total, or 200 when the one block is the whole file
// and nothing was kept. Anything else (an error page, a server that ignores ranges, an
// encoded body, another version of the file) must not be written into the file as data.
// `firstBytes`: the body's first chunk, when it has come.
BlockAnswer CheckBlockAnswer(const DownloadJob& job, const detail::ResponseCapture& capture,
                             std::int64_t start, std::string_view firstBytes) {
    const std::string& head = capture.HeaderBlock();
    if (detail::HasContentEncoding(head)) {
        return {false, "the server sent an encoded body that was not asked for", false};
    }
    // Only the file's own start can be told from an HTML document's.
    if (detail::IsWebPageAnswer(head, start == 0 ? firstBytes : std::string_view())) {
        return {false, std::string(detail::kWebPageRefusal), false};
    }
    const int status = capture.StatusCode();
    if (status == 200) {
        if (job.blockCount == 1 && !job.anyKept) {
            return {true, {}, false};
        }
        // The server ignored the range: with If-Range that is its way of saying the file
        // is no longer the one the kept blocks came from.
        if (!job.ifRange.empty()) {
            return {false, kRemoteChanged, true};
        }
        return {false, "the server ignored the range", false};
    }
    if (status != 206) {
        return {false,
                status == 0 ? std::string("no answer") : "HTTP status " + std::to_string(status),
                false};
    }
    const detail::ContentRange range =
        detail::ParseContentRange(detail::ResponseHeaderValue(head, "Content-Range"));
    if (range.total >= 0 && range.total != job.totalSize) {
        return {false, kRemoteChanged, true};
    }
    if (range.first != start) {
        return {false, "the server answered another range", false};
    }
    return {true, {}, false};
}

// Fetches block `number` into its place in the file. False when the job is not to go on:
// it was stopped, or this block failed it.
bool FetchBlock(DownloadJob& job, CURL* easy, detail::TransferRunner& runner, std::int64_t number,
                const char* errorBuffer) {
    // A begun block is asked for from its first missing byte.
    const std::int64_t present = job.present[static_cast<size_t>(number - 1)];
    const std::int64_t start = (number - 1) * job.blockSize + present;
    // The last block asks up to the total size itself; the server ends it at the last byte.
    const std::int64_t end = number == job.blockCount ? job.totalSize : number * job.blockSize - 1;
    const std::int64_t expected = std::min(end, job.totalSize - 1) - start + 1;

    detail::CurlHeaderList headers;
    detail::ResponseCapture capture;
    if (!AppendFixedHeaders(headers) ||
        !headers.Append("Range:bytes=" + std::to_string(start) + "-" + std::to_string(end)) ||
        (!job.ifRange.empty() && !headers.Append("If-Range: " + job.ifRange)) ||
        (!job.referer.empty() && !headers.Append("Referer: " + job.referer)) ||
        !PrepareJobGet(easy, job.address, headers, true) || !capture.Attach(easy)) {
        Fail(job, "cannot set up the request");
        return false;
    }

    std::int64_t received = 0;  // bytes of the block that arrived
    std::int64_t written = 0;   // of those, the bytes in the file
    std::string pending;        // the others
    Clock::time_point lastReport = Clock::now();
    std::optional<BlockAnswer> refusal;
    detail::SpeedFloor floor(job.minBytesPerSecond, job.minSpeedWindow, Clock::now());
    // Writes what is pending and reports it.
    const auto writePending = [&]() -> bool {
        const auto count = static_cast<std::int64_t>(pending.size());
        if (count > 0) {
            if (!job.file.WriteAt(start + written, pending)) {
                refusal = BlockAnswer{false, "cannot write the file", false};
                return false;
            }
            written += count;
            pending.clear();
            if (job.blockWritten) {
                job.blockWritten(number, present + written);
            }
        }
        lastReport = Clock::now();
        if (count > 0) {
            std::lock_guard guard(job.lock);
            job.bytesDone += count;
            job.progress(job.jobNumber, 1, job.totalSize, job.bytesDone);
        }
        return true;
    };
    // The same, then holds the transfer while the job is paused.
    const auto flushAndReport = [&]() -> bool {
        if (!writePending()) {
            return false;
        }
        std::unique_lock guard(job.lock);
        if (job.state == kPaused) {
            job.changed.wait(guard, [&job] { return job.state != kPaused; });
            floor.Restart(Clock::now());
        }
        return job.state == kRunning;
    };
    capture.SetBodySink([&](std::string_view chunk) {
        if (received == 0) {
            if (BlockAnswer answer = CheckBlockAnswer(job, capture, start, chunk); !answer.fits) {
                refusal = std::move(answer);
                return false;
            }
        }
        const auto size = static_cast<std::int64_t>(chunk.size());
        if (received + size > expected) {
            refusal = BlockAnswer{false, "the server sent more than the range asked for", false};
            return false;
        }
        received += size;
        floor.Add(size);
        pending.append(chunk);
        const int state = job.quickState.load(std::memory_order_acquire);
        if (state == kRunning && pending.size() < kWriteBytes && received < expected &&
            Clock::now() - lastReport < kProgressInterval) {
            return true;
        }
        return flushAndReport();
    });
    bool slow = false;
    const detail::TransferOutcome outcome = runner.Run(easy, [&] {
        slow = floor.TooSlow(Clock::now());
        return slow || Ending(job);
    });
    // Bytes of an accepted answer that was cut off are still this block's start: in the
    // file, a resume need not ask for them again.
    if (!pending.empty() && !refusal) {
        writePending();
    }
    if (Ending(job) && !refusal && !slow) {
        return false;
    }
    if (refusal) {
        Fail(job, refusal->refusal, refusal->remoteChanged);
        return false;
    }
    if (slow) {
        Fail(job, "too slow: under " + std::to_string(job.minBytesPerSecond) + " bytes/s for " +
                      std::to_string(job.minSpeedWindow.count()) + " s");
        return false;
    }
    if (outcome.code != CURLE_OK) {
        Fail(job, detail::TransferFailure(outcome.code, errorBuffer));
        return false;
    }
    if (const BlockAnswer answer = CheckBlockAnswer(job, capture, start, {}); !answer.fits) {
        // Also an answer without a body byte, such as an error status with an empty body.
        Fail(job, answer.refusal, answer.remoteChanged);
        return false;
    }
    if (received != expected || written != expected) {
        Fail(job, "incomplete block: " + std::to_string(received) + " of " +
                      std::to_string(expected) + " bytes");
        return false;
    }
    if (job.blockDone) {
        job.blockDone(number);
    }
    return true;
}

// The next block number for a transfer thread, or 0 when there is none to fetch: every
// block is taken, or the job was stopped or failed. Waits while the job is paused.
std::int64_t NextBlock(DownloadJob& job) {
    std::unique_lock guard(job.lock);
    job.changed.wait(guard, [&job] { return job.state != kPaused; });
    while (job.state == kRunning && job.blocksStarted < job.blockCount) {
        const std::int64_t number = ++job.blocksStarted;
        if (!job.kept[static_cast<size_t>(number - 1)]) {
            return number;
        }
    }
    return 0;
}

void TransferThread(DownloadJob& job) {
    detail::CurlEasy easy = detail::MakeEasyHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    if (!easy || curl_easy_setopt(easy.get(), CURLOPT_BUFFERSIZE, kReadBytes) != CURLE_OK ||
        curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, errorBuffer) != CURLE_OK) {
        Fail(job, "cannot set up the request");
        return;
    }
    // One runner per thread keeps its connection open from one block to the next.
    detail::TransferRunner runner;
    for (std::int64_t number = NextBlock(job); number != 0; number = NextBlock(job)) {
        errorBuffer[0] = '\0';
        if (!FetchBlock(job, easy.get(), runner, number, errorBuffer)) {
            return;
        }
    }
}

// Owns the job's transfer threads and joins them, then closes the file and ends the job
// before the final call: whoever acts on that call (hashing, renaming, exiting) finds every
// byte in the file and no descriptor of the job left on it.
void ManageJob(std::shared_ptr<DownloadJob> job) {
    std::vector<std::thread> transfers;
    for (int i = 0; i < job->threadLimit; ++i) {
        try {
            transfers.emplace_back(TransferThread, std::ref(*job));
        } catch (const std::system_error&) {
            Fail(*job, "cannot start a transfer thread");
            break;
        }
    }
    for (std::thread& transfer : transfers) {
        transfer.join();
    }
    int state;
    std::int64_t done;
    std::string failure;
    bool remoteChanged;
    {
        std::lock_guard guard(job->lock);
        state = job->state;
        done = job->bytesDone;
        failure = job->failure;
        remoteChanged = job->remoteChanged;
    }
    const bool closed = job->file.Close();
    Jobs().Detach(job->jobNumber);
    if (state == kStopped) {
        return;
    }
    if (state == kFailed || !closed) {
        if (job->failed) {
            job->failed(state == kFailed ? failure : "cannot close the file", remoteChanged);
        }
        job->progress(job->jobNumber, -1, 0, 0);
    } else {
        // Also a pause that came after the last byte: the download is complete.
        job->progress(job->jobNumber, 0, job->totalSize, done);
    }
}

void ControlOne(int jobNumber, Control control) {
    if (const auto job = Jobs().Find(jobNumber)) {
        Apply(*job, control);
    }
}

void ControlAll(Control control) {
    for (const auto& job : Jobs().Active()) {
        Apply(*job, control);
    }
}

}  // namespace

int MultipartDownloader::StartDownload(const std::string& address,
                                       const std::filesystem::path& targetPath, int threads,
                                       ProgressCallback progress) {
    return Launch(address, targetPath, threads, std::move(progress), std::nullopt);
}

int MultipartDownloader::StartDownload(const std::string& address,
                                       const std::filesystem::path& targetPath, int threads,
                                       ProgressCallback progress, RangedJobPlan plan) {
    return Launch(address, targetPath, threads, std::move(progress), std::move(plan));
}

int MultipartDownloader::Launch(const std::string& address, const std::filesystem::path& targetPath,
                                int threads, ProgressCallback progress,
                                std::optional<RangedJobPlan> plan) {
    const int jobNumber = Jobs().Reserve();
    std::filesystem::path target = targetPath;
    if (!target.has_extension()) {
        target /= RemoteFileName(address);
    }

    std::int64_t totalSize = plan ? plan->totalSize : 0;
    if (!plan) {
        detail::CurlHeaderList headers;
        if (!AppendFixedHeaders(headers)) {
            return -1;
        }
        totalSize = detail::ContentLength(FetchHead(address, headers, true));
    }

    auto job = std::make_shared<DownloadJob>();
    const bool opened = plan ? job->file.Open(target) : job->file.Create(target);
    if (!opened || totalSize <= 0 || (!plan && !job->file.Resize(totalSize))) {
        return -1;
    }
    job->jobNumber = jobNumber;
    job->address = address;
    job->progress = std::move(progress);
    job->totalSize = totalSize;
    if (plan && plan->blockSize > 0) {
        job->blockSize = plan->blockSize;
    }
    job->blockCount = (totalSize + job->blockSize - 1) / job->blockSize;
    job->kept.assign(static_cast<size_t>(job->blockCount), false);
    job->present.assign(static_cast<size_t>(job->blockCount), 0);
    std::int64_t missing = job->blockCount;
    if (plan) {
        for (const std::int64_t number : plan->doneBlocks) {
            if (number < 1 || number > job->blockCount ||
                job->kept[static_cast<size_t>(number - 1)]) {
                continue;
            }
            job->kept[static_cast<size_t>(number - 1)] = true;
            job->anyKept = true;
            --missing;
            const std::int64_t start = (number - 1) * job->blockSize;
            job->bytesDone += std::min(job->blockSize, totalSize - start);
        }
        for (const BegunBlock& begun : plan->begunBlocks) {
            if (begun.number < 1 || begun.number > job->blockCount || begun.bytes <= 0 ||
                job->kept[static_cast<size_t>(begun.number - 1)]) {
                continue;
            }
            const std::int64_t length =
                std::min(job->blockSize, totalSize - (begun.number - 1) * job->blockSize);
            std::int64_t& present = job->present[static_cast<size_t>(begun.number - 1)];
            if (begun.bytes >= length || present > 0) {
                continue;
            }
            present = begun.bytes;
            job->anyKept = true;
            job->bytesDone += present;
        }
        job->ifRange = std::move(plan->ifRange);
        job->referer = std::move(plan->referer);
        job->minBytesPerSecond = plan->minBytesPerSecond;
        job->minSpeedWindow = plan->minSpeedWindow;
        job->blockWritten = std::move(plan->blockWritten);
        job->blockDone = std::move(plan->blockDone);
        job->failed = std::move(plan->failed);
    }
    job->threadLimit =
        static_cast<int>(std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(missing, 1)));

    Jobs().Attach(jobNumber, job);
    try {
        // The job outlives this object and its caller: the manager thread holds the job and
        // joins every transfer thread before letting go of it, so nothing it uses dangles.
        std::thread(ManageJob, job).detach();
    } catch (const std::system_error&) {
        return -1;
    }
    return jobNumber;
}

void MultipartDownloader::Pause(int jobNumber) {
    ControlOne(jobNumber, Control::Pause);
}
void MultipartDownloader::Resume(int jobNumber) {
    ControlOne(jobNumber, Control::Resume);
}
void MultipartDownloader::Stop(int jobNumber) {
    ControlOne(jobNumber, Control::Stop);
}
void MultipartDownloader::PauseAll() {
    ControlAll(Control::Pause);
}
void MultipartDownloader::ResumeAll() {
    ControlAll(Control::Resume);
}
void MultipartDownloader::StopAll() {
    ControlAll(Control::Stop);
}

std::int64_t MultipartDownloader::BalancedBlockSize(std::int64_t totalSize, int connections) {
    if (totalSize <= 0) {
        return kBlockSize;
    }
    const std::int64_t lanes = std::max(connections, 1);
    const std::int64_t plainBlocks = (totalSize + kBlockSize - 1) / kBlockSize;
    // Whole rounds: every connection fetches as many blocks as the others.
    std::int64_t blocks = (plainBlocks + lanes - 1) / lanes * lanes;
    blocks = std::min(blocks,
                      std::max<std::int64_t>((totalSize + kSmallestBlock - 1) / kSmallestBlock, 1));
    return (totalSize + blocks - 1) / blocks;
}

bool MultipartDownloader::IsActive(int jobNumber) {
    return Jobs().Find(jobNumber) != nullptr;
}

}  // namespace corvane::net
