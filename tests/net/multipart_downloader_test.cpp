/*
 * Downloads files from loopback servers through MultipartDownloader and compares the ranges asked
 * for, the progress calls and the bytes on disk. StartDownload returns a job number above 0, or -1
 * when the job cannot start; the transfers then run in the background and report through a
 * callback, with state 1 for progress, 0 for success and -1 for failure. Pausing, resuming,
 * stopping and asking whether a job is active are static calls, so a job outlives the object that
 * started it. The tests therefore wait for a job to end before its log, server and folder are
 * destroyed.
 */
#include "net/multipart_downloader.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"

namespace corvane::net {
namespace {

using test_support::ReadFile;

using namespace std::chrono_literals;
using test_support::RawHttpServer;
using test_support::RawRequest;

// Compared as an ordered list. Asking for the identity encoding keeps lengths and ranges counted
// in bytes of the file itself, not of a compressed form.
const std::vector<std::string> kFixedLines = {
    "Accept: */*",
    "Accept-Language: zh-cn",
    "Accept-Encoding: identity",
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
    "Pragma: no-cache",
};

// The size is also the seed, so a given size gives the same bytes on each run and a failure can be
// repeated. Irregular content makes a block written at the wrong offset show up in the comparison,
// which a constant fill would hide.
std::string RandomBytes(size_t size) {
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Answers "Range:bytes=S-E" with 206 and that slice (E clamped to the last byte), and a
// request without a range with the whole content.
std::string ServeRanges(const std::string& content, const RawRequest& request) {
    const auto ranges = request.HeaderLinesNamed("Range");
    if (ranges.empty()) {
        return RawHttpServer::Response(200, "OK", content,
                                       "Content-Type: application/octet-stream\r\n");
    }
    // For "Range:bytes=2097152-2621440" and 2621440 bytes of content, first is 2097152 and last is
    // clamped to 2621439, so the slice holds 524288 bytes.
    const std::string spec = ranges[0].substr(ranges[0].find("bytes=") + 6);
    const std::uint64_t first = std::stoull(spec.substr(0, spec.find('-')));
    std::uint64_t last = std::stoull(spec.substr(spec.find('-') + 1));
    // Needed because the downloader names the file size itself as the end of its last range, one
    // past the last byte. The content must not be empty, or size() - 1 would wrap around.
    last = std::min<std::uint64_t>(last, content.size() - 1);
    return RawHttpServer::Response(206, "Partial Content", content.substr(first, last - first + 1),
                                   "Content-Range: bytes " + std::to_string(first) + "-" +
                                       std::to_string(last) + "/" + std::to_string(content.size()) +
                                       "\r\n");
}

// Records the progress calls of one job.
class ProgressLog {
public:
    // The returned function keeps a pointer to this log and is called from the job's threads, so
    // the log must stay in place and outlive the job.
    ProgressCallback Callback() {
        return [this](int jobNumber, int state, std::int64_t total, std::int64_t done) {
            std::lock_guard lock(mutex_);
            lastJob_ = jobNumber;
            if (state == 1) {
                ++chunks_;
                // done counts the bytes of the whole job, not of one transfer, so it may never
                // fall from one call to the next, even with several transfers running.
                EXPECT_GE(done, lastDone_);
                lastDone_ = done;
                total_ = total;
            } else {
                EXPECT_FALSE(final_.has_value()) << "a second final call";
                final_ = {state, total, done};
            }
            // Both kinds of call wake the waiters, because WaitFinal and WaitChunks share one
            // condition variable and each checks its own condition again.
            changed_.notify_all();
        };
    }
    struct Final {
        int state;
        std::int64_t total;
        std::int64_t done;
    };
    // A timeout is not reported separately: the result is then empty, so callers must test
    // has_value() before using it.
    std::optional<Final> WaitFinal(std::chrono::seconds limit = 30s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [this] { return final_.has_value(); });
        return final_;
    }
    bool WaitChunks(int count, std::chrono::seconds limit = 30s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return chunks_ >= count; });
    }
    int Chunks() {
        std::lock_guard lock(mutex_);
        return chunks_;
    }
    std::int64_t LastDone() {
        std::lock_guard lock(mutex_);
        return lastDone_;
    }
    int LastJob() {
        std::lock_guard lock(mutex_);
        return lastJob_;
    }
    // Looks without waiting, for tests that expect no final call or have already waited for it.
    std::optional<Final> FinalCall() {
        std::lock_guard lock(mutex_);
        return final_;
    }

private:
    // Guards the counters and the final state below, which the job's threads write while the test
    // thread reads them.
    std::mutex mutex_;
    std::condition_variable changed_;
    int chunks_ = 0;
    int lastJob_ = 0;
    std::int64_t lastDone_ = 0;
    std::int64_t total_ = 0;
    std::optional<Final> final_;
};

// Polls for up to 3000 times 10 ms, about 30 seconds. Unlike WaitFinal it also works for a stopped
// job, which makes no final call. The closing check looks again, so a job that ended during the
// last sleep still counts as ended.
bool WaitEnded(int jobNumber) {
    for (int i = 0; i < 3000 && MultipartDownloader::IsActive(jobNumber); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return !MultipartDownloader::IsActive(jobNumber);
}

// How many of this process's descriptors refer to `file`.
int DescriptorsOn(const std::filesystem::path& file) {
    // The links in /proc/self/fd hold resolved paths, so the target is resolved too; otherwise a
    // temporary folder reached through a symbolic link would never match. canonical throws if the
    // file does not exist.
    const std::filesystem::path target = std::filesystem::canonical(file);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // Another thread may close a descriptor between the listing and this read. The error_code
        // form turns that into a skipped entry instead of an exception.
        const std::filesystem::path link = std::filesystem::read_symlink(entry.path(), error);
        count += !error && link == target ? 1 : 0;
    }
    return count;
}

// Lines come in the order the server recorded the requests. The request that asks for the size has
// no Range line and so adds nothing.
std::vector<std::string> RangeLines(const RawHttpServer& server) {
    std::vector<std::string> lines;
    for (const RawRequest& request : server.Requests()) {
        for (const std::string& line : request.HeaderLinesNamed("Range")) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(MultipartDownloader, FetchesThreeBlocksOfTwoAndAHalfMebibytesWithThreeThreads) {
    const std::string content = RandomBytes(2621440);
    RawHttpServer server([&](const RawRequest& request) { return ServeRanges(content, request); });
    ASSERT_TRUE(server.Start());
    test_support::TempDir dir;
    ProgressLog log;
    MultipartDownloader downloader;
    const int job = downloader.StartDownload(server.BaseUrl() + "/bin/youtube.exe",
                                             dir.Path() / "youtube.exe", 3, log.Callback());
    ASSERT_GT(job, 0);
    const auto final = log.WaitFinal();
    ASSERT_TRUE(final.has_value());
    EXPECT_EQ(final->state, 0);
    EXPECT_EQ(final->total, 2621440);
    EXPECT_EQ(final->done, 2621440);
    EXPECT_EQ(log.LastDone(), 2621440);
    EXPECT_EQ(log.LastJob(), job);
    ASSERT_TRUE(WaitEnded(job));
    EXPECT_EQ(ReadFile(dir.Path() / "youtube.exe"), content);

    // Parallel transfers may ask in any order, so the ranges are compared as a set. The size check
    // below catches a block fetched twice, which the set would hide. The last range ends at
    // 2621440 although the last byte is 2621439.
    const std::vector<std::string> ranges = RangeLines(server);
    EXPECT_EQ(std::set<std::string>(ranges.begin(), ranges.end()),
              (std::set<std::string>{"Range:bytes=0-1048575", "Range:bytes=1048576-2097151",
                                     "Range:bytes=2097152-2621440"}));
    EXPECT_EQ(ranges.size(), 3u);
    // The size request and every block request carry the fixed lines, in order.
    for (const RawRequest& request : server.Requests()) {
        std::vector<std::string> lines = request.HeaderLines();
        // Drops the Host line, which changes with the server's port. Range lines go next because
        // they differ from block to block.
        lines.erase(lines.begin());
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Range:"); });
        EXPECT_EQ(lines, kFixedLines);
    }
}

// Provisioning hashes and renames the file, and the tool renames it and exits, as soon as
// the final call comes: by then the job must have closed the file with every byte in it.
TEST(MultipartDownloader, TheFinalCallComesAfterTheFileIsClosed) {
    const std::string content = RandomBytes(2621440);
    struct Case {
        const char* name;
        std::function<std::string(const RawRequest&)> answer;
        int state;
    };
    // In the failing case the request without a range is answered properly, so the job gets its
    // size and starts; the 404 then meets the blocks.
    const std::vector<Case> cases = {
        {"complete", [&](const RawRequest& request) { return ServeRanges(content, request); }, 0},
        {"failed",
         [&](const RawRequest& request) {
             return request.HeaderLinesNamed("Range").empty()
                        ? ServeRanges(content, request)
                        : RawHttpServer::Response(404, "Not Found", "gone");
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.answer);
        ASSERT_TRUE(server.Start());
        test_support::TempDir dir;
        const auto target = dir.Path() / "youtube.exe";
        struct AtFinalCall {
            int state;
            int descriptors;
            std::string content;
        };
        // Filled from inside the callback, at the very moment of the final call. Checking the file
        // from the test thread would come later and could miss a file that was still open when the
        // call was made.
        std::promise<AtFinalCall> observed;
        // The downloader is a temporary that is gone after this statement, while the job runs on
        // and is reached through its number.
        const int job = MultipartDownloader().StartDownload(
            server.BaseUrl() + "/youtube.exe", target, 3,
            [&](int, int state, std::int64_t, std::int64_t) {
                if (state != 1) {
                    observed.set_value({state, DescriptorsOn(target), ReadFile(target)});
                }
            });
        ASSERT_GT(job, 0);
        auto future = observed.get_future();
        ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
        const AtFinalCall atFinal = future.get();
        EXPECT_EQ(atFinal.state, c.state);
        EXPECT_EQ(atFinal.descriptors, 0);
        // After a failure the content is left open, but the descriptor count above must be 0 in
        // both cases.
        if (c.state == 0) {
            EXPECT_TRUE(atFinal.content == content) << "the file is not complete at the final call";
        }
        // Asked without WaitEnded on purpose: the callback may not even have returned yet, so the
        // job must stop counting as active before it makes the final call.
        EXPECT_FALSE(MultipartDownloader::IsActive(job));
    }
}

TEST(MultipartDownloader, ASmallFileIsOneBlockForOneTransfer) {
    const std::string content = RandomBytes(300000);
    RawHttpServer server([&](const RawRequest& request) { return ServeRanges(content, request); });
    ASSERT_TRUE(server.Start());
    test_support::TempDir dir;
    ProgressLog log;
    // Three connections are allowed, but without a plan the block size stays at 1 MiB, so 300000
    // bytes give a single range.
    const int job = MultipartDownloader().StartDownload(server.BaseUrl() + "/a.bin",
                                                        dir.Path() / "a.bin", 3, log.Callback());
    ASSERT_GT(job, 0);
    ASSERT_TRUE(log.WaitFinal().has_value());
    EXPECT_EQ(log.FinalCall()->state, 0);
    EXPECT_EQ(RangeLines(server), std::vector<std::string>{"Range:bytes=0-300000"});
    ASSERT_TRUE(WaitEnded(job));
    EXPECT_EQ(ReadFile(dir.Path() / "a.bin"), content);
}

TEST(MultipartDownloader, WithoutContentLengthTheStartFailsAndEmptiesTheTarget) {
    RawHttpServer server([](const RawRequest&) {
        return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nno length given");
    });
    ASSERT_TRUE(server.Start());
    test_support::TempDir dir;
    const auto target = dir.Path() / "old.exe";
    // The stream is a temporary, so the text is written and closed before the download starts. The
    // size of 0 below then shows that a failed start has already emptied the file.
    std::ofstream(target) << "previous content";
    ProgressLog log;
    EXPECT_EQ(
        MultipartDownloader().StartDownload(server.BaseUrl() + "/x.exe", target, 3, log.Callback()),
        -1);
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
    EXPECT_EQ(log.Chunks(), 0);
    EXPECT_FALSE(log.FinalCall().has_value());

    // An unreachable server is no different: no size, an empty target, -1.
    const auto unreachable = dir.Path() / "never.exe";
    EXPECT_EQ(
        MultipartDownloader().StartDownload(
            "http://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort()) + "/x.exe",
            unreachable, 3, log.Callback()),
        -1);
    EXPECT_EQ(std::filesystem::file_size(unreachable), 0u);
}

TEST(MultipartDownloader, AnAnswerThatIsNotTheRangeFailsTheJob) {
    const std::string content = RandomBytes(2621440);
    struct Case {
        const char* name;
        std::function<std::string(const RawRequest&)> answer;
    };
    // Three wrong answers: a 200 with the whole file, an error page, and a proper 206 that holds
    // the first MiB whatever was asked. The last is right for the first block and wrong for the
    // others, so checking the status alone would not find it.
    const std::vector<Case> cases = {
        {"server ignores ranges",
         [&](const RawRequest&) { return RawHttpServer::Response(200, "OK", content); }},
        {"error page for blocks",
         [&](const RawRequest& request) {
             return request.HeaderLinesNamed("Range").empty()
                        ? ServeRanges(content, request)
                        : RawHttpServer::Response(404, "Not Found", std::string(2000, 'e'));
         }},
        {"range from elsewhere",
         [&](const RawRequest& request) {
             return request.HeaderLinesNamed("Range").empty()
                        ? ServeRanges(content, request)
                        : RawHttpServer::Response(206, "Partial Content",
                                                  content.substr(0, 1048576),
                                                  "Content-Range: bytes 0-1048575/2621440\r\n");
         }},
    };
    for (const Case& c : cases) {
        RawHttpServer server(c.answer);
        ASSERT_TRUE(server.Start());
        test_support::TempDir dir;
        ProgressLog log;
        const int job = MultipartDownloader().StartDownload(
            server.BaseUrl() + "/f.bin", dir.Path() / "f.bin", 3, log.Callback());
        ASSERT_GT(job, 0) << c.name;
        const auto final = log.WaitFinal();
        ASSERT_TRUE(final.has_value()) << c.name;
        EXPECT_EQ(final->state, -1) << c.name;
        // A failed job reports zeros, not the bytes it had fetched up to then.
        EXPECT_EQ(final->total, 0);
        EXPECT_EQ(final->done, 0);
        ASSERT_TRUE(WaitEnded(job));
        // The file keeps its full size, but none of the wrong answer went into it as data.
        EXPECT_EQ(std::filesystem::file_size(dir.Path() / "f.bin"), content.size()) << c.name;
        // The sample lies in the second block, because in the third case the first block is
        // answered correctly and may well match. With random bytes, 4096 of them do not agree by
        // chance.
        EXPECT_NE(ReadFile(dir.Path() / "f.bin").substr(1048576, 4096),
                  content.substr(1048576, 4096))
            << c.name;
    }
}

// Serves ranges slowly enough that a job can be caught in the middle.
class SlowRangeServer {
public:
    // The handler captures this, so the object must not be copied or moved. Requests without a
    // range are answered at once; those for blocks are held back for 150 ms.
    explicit SlowRangeServer(size_t size)
        : content_(RandomBytes(size)), server_([this](const RawRequest& request) {
              if (!request.HeaderLinesNamed("Range").empty()) {
                  server_.WaitOrShutdown(150ms);
              }
              return ServeRanges(content_, request);
          }) {}
    bool Start() { return server_.Start(); }
    const std::string& Content() const { return content_; }
    RawHttpServer& Server() { return server_; }

private:
    // Declared before server_ so that it is built first and destroyed last: the handler reads it
    // for as long as the server lives.
    std::string content_;
    RawHttpServer server_;
};

TEST(MultipartDownloader, StopEndsTheJobWithoutAFinalCall) {
    // Ten blocks over two transfers at 150 ms each need at least five rounds, about 750 ms, so a
    // stop after the first chunk comes well before the end.
    SlowRangeServer slow(10 * 1048576);
    ASSERT_TRUE(slow.Start());
    test_support::TempDir dir;
    ProgressLog log;
    const int job = MultipartDownloader().StartDownload(slow.Server().BaseUrl() + "/big.bin",
                                                        dir.Path() / "big.bin", 2, log.Callback());
    ASSERT_GT(job, 0);
    ASSERT_TRUE(log.WaitChunks(1));
    MultipartDownloader::Stop(job);
    ASSERT_TRUE(WaitEnded(job));
    // Stopping is neither success nor failure to the callback, which hears nothing more. That is
    // why the test waits on the job number and not on the log.
    EXPECT_FALSE(log.FinalCall().has_value());
    EXPECT_LT(RangeLines(slow.Server()).size(), 10u);
    // Control calls on an ended job change nothing.
    MultipartDownloader::Resume(job);
    EXPECT_FALSE(MultipartDownloader::IsActive(job));
}

TEST(MultipartDownloader, PauseHoldsEveryTransferUntilResumed) {
    // The 10 extra bytes leave a very short last block after the four full ones, so resuming must
    // also finish an uneven tail.
    SlowRangeServer slow(4 * 1048576 + 10);
    ASSERT_TRUE(slow.Start());
    test_support::TempDir dir;
    ProgressLog log;
    const int job = MultipartDownloader().StartDownload(slow.Server().BaseUrl() + "/p.bin",
                                                        dir.Path() / "p.bin", 2, log.Callback());
    ASSERT_GT(job, 0);
    ASSERT_TRUE(log.WaitChunks(1));
    MultipartDownloader::PauseAll();
    // Counted after the pause: before it a transfer may deliver any number of chunks. Each of
    // the two transfers may still deliver the chunk it holds, however late a loaded machine
    // lets it arrive; beyond that nothing moves.
    const int atPause = log.Chunks();
    // Four times the server's delay, long enough for transfers that ignored the pause to go on and
    // exceed the allowance of two chunks.
    std::this_thread::sleep_for(600ms);
    EXPECT_LE(log.Chunks(), atPause + 2);
    EXPECT_FALSE(log.FinalCall().has_value());
    // A paused job still counts as active; WaitEnded would run into its time limit here.
    EXPECT_TRUE(MultipartDownloader::IsActive(job));

    // PauseAll takes no number, yet a single job can be released again by its own.
    MultipartDownloader::Resume(job);
    const auto final = log.WaitFinal();
    ASSERT_TRUE(final.has_value());
    EXPECT_EQ(final->state, 0);
    EXPECT_EQ(final->done, 4 * 1048576 + 10);
    ASSERT_TRUE(WaitEnded(job));
    EXPECT_EQ(ReadFile(dir.Path() / "p.bin"), slow.Content());
}

TEST(MultipartDownloader, AFolderTargetTakesTheRemoteFileName) {
    const std::string content = RandomBytes(5000);
    struct Case {
        std::string contentLocation;
        std::string path;
        std::string fileName;
    };
    // The name is what follows the last slash or backslash, without the query:
    // "/files\tools/tool.exe?v=2" gives "tool.exe". Without Content-Location the path of the URL
    // is used in the same way, and ".." is replaced by "_".
    const std::vector<Case> cases = {
        {"Content-Location: /files\\tools/tool.exe?v=2\r\n", "/download?id=7", "tool.exe"},
        {"", "/tarvel/bin/youtube.exe?x=1", "youtube.exe"},
        // A remote name never leaves the folder.
        {"Content-Location: ..\r\n", "/x", "_"},
    };
    for (const Case& c : cases) {
        RawHttpServer server([&](const RawRequest& request) {
            // The request that asks for the name is told apart by its own agent line. It gets the
            // Content-Location under test; the size and block requests go on to ServeRanges.
            if (request.HeaderLinesNamed("User-Agent")[0].starts_with("User-Agent: 我的下载")) {
                return RawHttpServer::Response(200, "OK", "named", c.contentLocation);
            }
            return ServeRanges(content, request);
        });
        ASSERT_TRUE(server.Start());
        test_support::TempDir dir;
        ProgressLog log;
        const int job = MultipartDownloader().StartDownload(server.BaseUrl() + c.path, dir.Path(),
                                                            1, log.Callback());
        ASSERT_GT(job, 0) << c.fileName;
        ASSERT_TRUE(log.WaitFinal().has_value());
        ASSERT_TRUE(WaitEnded(job));
        EXPECT_EQ(ReadFile(dir.Path() / c.fileName), content) << c.fileName;
    }
}

TEST(MultipartDownloader, EveryStartTakesTheNextJobNumber) {
    const std::string content = RandomBytes(1000);
    RawHttpServer server([&](const RawRequest& request) { return ServeRanges(content, request); });
    ASSERT_TRUE(server.Start());
    test_support::TempDir dir;
    ProgressLog first;
    ProgressLog second;
    const int a = MultipartDownloader().StartDownload(server.BaseUrl() + "/a", dir.Path() / "a.bin",
                                                      1, first.Callback());
    // The folder does not exist, so the target cannot be created and the start fails. It still
    // uses up a number: after a comes a + 1 for this one, and the next start gets a + 2.
    const int failed = MultipartDownloader().StartDownload(
        server.BaseUrl() + "/b", dir.Path() / "no-such-dir" / "b.bin", 1, nullptr);
    const int c = MultipartDownloader().StartDownload(server.BaseUrl() + "/c", dir.Path() / "c.bin",
                                                      1, second.Callback());
    ASSERT_GT(a, 0);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(c, a + 2);
    ASSERT_TRUE(first.WaitFinal().has_value());
    ASSERT_TRUE(second.WaitFinal().has_value());
    EXPECT_EQ(first.LastJob(), a);
    EXPECT_EQ(second.LastJob(), c);
    // Both jobs must be over before the logs go out of scope, since their callbacks point into
    // them.
    EXPECT_TRUE(WaitEnded(a) && WaitEnded(c));
}

}  // namespace
}  // namespace corvane::net

namespace corvane::net {
namespace {

// Checks the arithmetic alone, without a server. Beyond the smallest sizes the number of blocks is
// a multiple of the connections, so no transfer is left idle in the last round: 200 MiB over 3
// gives 201 blocks, not 200.
TEST(MultipartDownloader, BalancedBlocksCoverTheFileInWholeRounds) {
    constexpr std::int64_t kMiB = MultipartDownloader::kBlockSize;
    struct Case {
        std::int64_t size;
        int connections;
        std::int64_t blocks;  // how many the size gives
    };
    const Case cases[] = {
        {1, 3, 1},
        {64 * 1024, 3, 1},   // too small to share out
        {300 * 1024, 3, 3},  // under one block: one small block a connection
        {kMiB - 1, 3, 3},
        {kMiB, 3, 3},
        {kMiB + 1, 3, 3},  // one byte over a block: still one round
        {3 * kMiB, 3, 3},
        {3 * kMiB + 861, 3, 6},  // the real-sized video: two rounds, not 3 + 861 bytes
        {200 * kMiB, 3, 201},
        {3 * kMiB + 861, 1, 4},  // one connection: plain 1 MiB blocks or fewer
        {5 * kMiB, 16, 16},      // many connections: smaller blocks, one round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes over " + std::to_string(c.connections));
        const std::int64_t block = MultipartDownloader::BalancedBlockSize(c.size, c.connections);
        ASSERT_GT(block, 0);
        EXPECT_LE(block, kMiB);
        // Division rounded up, so a partly filled last block counts. For 3 MiB + 861 bytes,
        // 3146589 in all, a block of 524432 gives 6.
        const std::int64_t blocks = (c.size + block - 1) / block;
        EXPECT_EQ(blocks, c.blocks);
        // The last block holds what the others leave, and is not a sliver of them.
        const std::int64_t last = c.size - (blocks - 1) * block;
        EXPECT_GT(last, 0);
        // Rounding the block size up costs the last block less than one byte for each block. With
        // 6 blocks of 524432, the last holds 3146589 - 5 * 524432 = 524429, only 3 short.
        EXPECT_GE(last + blocks, block);
    }
}

TEST(MultipartDownloader, APlannedJobFetchesEveryBlockSizeExactly) {
    // Sizes beside the edges: a single byte, one below 64 KiB, one below and one above a full
    // block, and one that needs two rounds.
    for (const std::int64_t size : {std::int64_t{1}, std::int64_t{65535}, std::int64_t{1048575},
                                    std::int64_t{1048577}, std::int64_t{3 * 1048576 + 861}}) {
        SCOPED_TRACE(size);
        const std::string content = RandomBytes(static_cast<size_t>(size));
        RawHttpServer server(
            [&](const RawRequest& request) { return ServeRanges(content, request); });
        ASSERT_TRUE(server.Start());
        test_support::TempDir dir;
        ProgressLog log;
        RangedJobPlan plan;
        plan.totalSize = size;
        // Computed for the same 3 connections that StartDownload is given below; another number
        // there would break the even rounds.
        plan.blockSize = MultipartDownloader::BalancedBlockSize(size, 3);
        const int job = MultipartDownloader().StartDownload(
            server.BaseUrl() + "/v.mp4", dir.Path() / "v.mp4", 3, log.Callback(), plan);
        ASSERT_GT(job, 0);
        const auto final = log.WaitFinal();
        ASSERT_TRUE(final.has_value());
        EXPECT_EQ(final->state, 0);
        EXPECT_EQ(final->done, size);
        ASSERT_TRUE(WaitEnded(job));
        EXPECT_EQ(ReadFile(dir.Path() / "v.mp4"), content);
    }
}

}  // namespace
}  // namespace corvane::net
