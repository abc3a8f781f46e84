#include "net/multipart_downloader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "net/detail/ascii_text.h"
#include "net/detail/content_range.h"
#include "net/detail/curl_handle.h"
#include "net/detail/curl_transfer.h"
#include "net/detail/header_helpers.h"
#include "net/detail/request_setup.h"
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
    "Accept-Encoding: gzip, deflate",
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
    "Pragma: no-cache",
};
constexpr long kReadBytes = 20480;
constexpr long kConnectMilliseconds = 60000;
// A block transfer that receives nothing for this long (pauses not counted) fails the job.
constexpr auto kStallLimit = std::chrono::seconds(60);
constexpr size_t kMaxContentLocation = 255;

struct DownloadJob {
    int jobNumber = 0;
    std::string address;
    ProgressCallback progress;
    detail::TargetFile file;
    std::int64_t totalSize = 0;
    std::int64_t blockCount = 0;
    int threadLimit = 1;

    // Guards everything below; `changed` wakes paused transfers on every state change.
    std::mutex lock;
    std::condition_variable changed;
    int state = kRunning;
    std::int64_t blocksStarted = 0;
    std::int64_t bytesDone = 0;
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
    }
    job.changed.notify_all();
}

void Fail(DownloadJob& job) {
    {
        std::lock_guard guard(job.lock);
        if (job.state != kStopped) {
            job.state = kFailed;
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

// Whether the answer to block `number` is its range: 206 starting where the block starts,
// or 200 when the one block is the whole file. Anything else (an error page, a server that
// ignores ranges, an encoded body) must not be written into the file as data.
bool AnswerFitsBlock(const DownloadJob& job, const detail::ResponseCapture& capture,
                     std::int64_t start) {
    const std::string encoding =
        detail::ResponseHeaderValue(capture.HeaderBlock(), "Content-Encoding");
    if (!encoding.empty() && !detail::EqualsIgnoreCase(encoding, "identity")) {
        return false;
    }
    if (capture.StatusCode() == 200) {
        return job.blockCount == 1;
    }
    if (capture.StatusCode() != 206) {
        return false;
    }
    return detail::ParseContentRange(
               detail::ResponseHeaderValue(capture.HeaderBlock(), "Content-Range"))
               .first == start;
}

// Fetches block `number` into its place in the file. False when the job is not to go on:
// it was stopped, or this block failed it.
bool FetchBlock(DownloadJob& job, CURL* easy, detail::TransferRunner& runner, std::int64_t number) {
    const std::int64_t start = (number - 1) * MultipartDownloader::kBlockSize;
    // The last block asks up to the total size itself; the server ends it at the last byte.
    const std::int64_t end =
        number == job.blockCount ? job.totalSize : number * MultipartDownloader::kBlockSize - 1;
    const std::int64_t expected = std::min(end, job.totalSize - 1) - start + 1;

    detail::CurlHeaderList headers;
    detail::ResponseCapture capture;
    if (!AppendFixedHeaders(headers) ||
        !headers.Append("Range:bytes=" + std::to_string(start) + "-" + std::to_string(end)) ||
        !PrepareJobGet(easy, job.address, headers, true) || !capture.Attach(easy)) {
        Fail(job);
        return false;
    }

    std::int64_t written = 0;
    bool refused = false;
    Clock::time_point lastData = Clock::now();
    capture.SetBodySink([&](std::string_view chunk) {
        if ((written == 0 && !AnswerFitsBlock(job, capture, start)) ||
            written + static_cast<std::int64_t>(chunk.size()) > expected ||
            !job.file.WriteAt(start + written, chunk)) {
            refused = true;
            return false;
        }
        written += static_cast<std::int64_t>(chunk.size());
        std::unique_lock guard(job.lock);
        job.bytesDone += static_cast<std::int64_t>(chunk.size());
        job.progress(job.jobNumber, 1, job.totalSize, job.bytesDone);
        job.changed.wait(guard, [&job] { return job.state != kPaused; });
        lastData = Clock::now();
        return job.state == kRunning;
    });
    bool stalled = false;
    const detail::TransferOutcome outcome = runner.Run(easy, [&] {
        stalled = Clock::now() - lastData > kStallLimit;
        return stalled || Ending(job);
    });
    if (Ending(job) && !refused && !stalled) {
        return false;
    }
    if (refused || stalled || outcome.code != CURLE_OK || written != expected ||
        !AnswerFitsBlock(job, capture, start)) {
        Fail(job);
        return false;
    }
    return true;
}

// The next block number for a transfer thread, or 0 when there is none to fetch: every
// block is taken, or the job was stopped or failed. Waits while the job is paused.
std::int64_t NextBlock(DownloadJob& job) {
    std::unique_lock guard(job.lock);
    job.changed.wait(guard, [&job] { return job.state != kPaused; });
    if (job.state != kRunning || job.blocksStarted >= job.blockCount) {
        return 0;
    }
    return ++job.blocksStarted;
}

void TransferThread(DownloadJob& job) {
    detail::CurlEasy easy = detail::MakeEasyHandle();
    if (!easy || curl_easy_setopt(easy.get(), CURLOPT_BUFFERSIZE, kReadBytes) != CURLE_OK) {
        Fail(job);
        return;
    }
    // One runner per thread keeps its connection open from one block to the next.
    detail::TransferRunner runner;
    for (std::int64_t number = NextBlock(job); number != 0; number = NextBlock(job)) {
        if (!FetchBlock(job, easy.get(), runner, number)) {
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
            Fail(*job);
            break;
        }
    }
    for (std::thread& transfer : transfers) {
        transfer.join();
    }
    int state;
    std::int64_t done;
    {
        std::lock_guard guard(job->lock);
        state = job->state;
        done = job->bytesDone;
    }
    const bool closed = job->file.Close();
    Jobs().Detach(job->jobNumber);
    if (state == kStopped) {
        return;
    }
    if (state == kFailed || !closed) {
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
    const int jobNumber = Jobs().Reserve();
    std::filesystem::path target = targetPath;
    if (!target.has_extension()) {
        target /= RemoteFileName(address);
    }

    detail::CurlHeaderList headers;
    if (!AppendFixedHeaders(headers)) {
        return -1;
    }
    const std::string head = FetchHead(address, headers, true);
    const std::int64_t totalSize = detail::ContentLength(head);

    auto job = std::make_shared<DownloadJob>();
    if (!job->file.Create(target) || totalSize <= 0 || !job->file.Resize(totalSize)) {
        return -1;
    }
    job->jobNumber = jobNumber;
    job->address = address;
    job->progress = std::move(progress);
    job->totalSize = totalSize;
    job->blockCount = (totalSize + kBlockSize - 1) / kBlockSize;
    job->threadLimit = static_cast<int>(std::clamp<std::int64_t>(threads, 1, job->blockCount));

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

bool MultipartDownloader::IsActive(int jobNumber) {
    return Jobs().Find(jobNumber) != nullptr;
}

}  // namespace corvane::net
