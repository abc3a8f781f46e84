// The downloader tool against servers that misbehave the ways real ones do, and against
// being cut off: whatever happens, the output name holds the whole, right file or nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "net/multipart_downloader.h"
#include "tests/support/local_http_server.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throttled_server.h"
#include "tests/tasks/downloader_tool_runner.h"
#include "tests/tasks/engine_test_support.h"
#include "tests/tasks/field_server.h"

namespace corvane::tasks {
namespace {

using namespace std::chrono_literals;
using testing::FieldServer;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunTool;
using testing::Served;
using testing::ToolProcess;
using testing::ToolRun;
using testing::WaitFor;
using testing::WriteFile;

constexpr std::int64_t kBlock = 1048576;

class DownloaderToolIntegrityTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Start()); }

    bool Exists(const char* name) const { return std::filesystem::exists(dir_.Path() / name); }
    ToolRun Run(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {server_.Url(), "-o", "v.mp4"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunTool(arguments, dir_.Path());
    }

    // A 4 MiB file served at 256 KiB/s a connection, fetched over two: a download to cut off.
    struct SlowFile {
        explicit SlowFile(int seed) : content(RandomBytes(4 * kBlock, seed)) {
            WriteFile(served.Path() / "v.mp4", content);
        }
        std::string content;
        test_support::TempDir served{"corvane-tool-served"};
        test_support::ThrottledServer server{served.Path(), 256 * 1024};
        // Known once the server runs.
        std::vector<std::string> Arguments() const {
            return {server.Url("v.mp4"), "-o", "v.mp4", "--connections", "2"};
        }
    };

    // Resumes the cut-off download at full speed: the whole file comes, and of what the server
    // had sent before the cut nothing is sent again but what two connections had in flight.
    void ExpectTheRestOnly(SlowFile& file, std::int64_t sentBeforeCut) {
        file.server.SetRate(0);
        const ToolRun run = RunTool(file.Arguments(), dir_.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), file.content);
        EXPECT_LE(file.server.BodyBytesSent() - sentBeforeCut,
                  static_cast<std::int64_t>(file.content.size()) - sentBeforeCut + 2 * 131072);
    }

    FieldServer server_;
    test_support::TempDir dir_{"corvane-tool-integrity"};
};

TEST_F(DownloaderToolIntegrityTest, MisbehavingServersNeverLeaveAWrongFile) {
    const std::string video = RandomBytes(300 * 1024, 7);
    const std::string bigVideo = RandomBytes(3 * kBlock + 500, 8);
    const std::string page = "<!DOCTYPE html><html><body>Access denied</body></html>";
    struct Case {
        const char* name;
        Served served;
        int exitCode;
        std::string reason;      // in the one stderr line
        bool partStays = false;  // kept for a resume
    };
    const auto with = [](Served served, auto change) {
        change(served);
        return served;
    };
    const Served plain{.content = video, .ranges = false};
    const Served ranged{.content = bigVideo};
    const std::vector<Case> cases = {
        {"an error page with status 200",
         with(plain, [&](Served& s) { s.content = page, s.contentType = "text/html"; }), 1,
         "the server answered a web page, not the file"},
        {"an API error with status 200",
         with(plain,
              [](Served& s) { s.content = "{\"code\":403}", s.contentType = "application/json"; }),
         1, "web page"},
        {"a page without a type",
         with(plain, [&](Served& s) { s.content = "\r\n " + page, s.contentType.clear(); }), 1,
         "web page"},
        {"a page without a type over ranges",
         with(ranged, [&](Served& s) { s.content = page, s.contentType.clear(); }), 1, "web page"},
        {"a typed page over ranges",
         with(ranged, [](Served& s) { s.contentType = "text/html; charset=utf-8"; }), 1,
         "web page"},
        {"unasked gzip",
         with(plain, [](Served& s) { s.extraHeaders = "Content-Encoding: gzip\r\n"; }), 1,
         "encoded body"},
        {"unasked gzip over ranges",
         with(ranged, [](Served& s) { s.extraHeaders = "Content-Encoding: gzip\r\n"; }), 1,
         "encoded body"},
        {"a body cut short with its length announced",
         with(plain, [](Served& s) { s.cutAfter = 100000; }), 1, "", true},
        {"a block cut short without its length announced",
         with(ranged,
              [](Served& s) { s.announceLength = false, s.cutAfter = 1000, s.cutFrom = kBlock; }),
         1, "incomplete block", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_.Path());
        std::filesystem::create_directories(dir_.Path());
        server_.Serve(c.served);
        const ToolRun run = Run({"--connections", "1"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_FALSE(Exists("v.mp4"));
        EXPECT_EQ(Exists("v.mp4.part"), c.partStays);
        EXPECT_FALSE(Exists("v.mp4.lock"));
    }

    // Believed: a video labelled as text or as bytes.
    for (const char* type : {"text/plain", "application/octet-stream", ""}) {
        SCOPED_TRACE(type);
        server_.Serve(with(plain, [&](Served& s) { s.contentType = type; }));
        const ToolRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), video);
        std::filesystem::remove(dir_.Path() / "v.mp4");
    }
}

TEST_F(DownloaderToolIntegrityTest, ACutOffRangedDownloadAsksOnlyForTheMissingBytes) {
    const std::string content = RandomBytes(4 * kBlock + 10, 9);
    const auto size = static_cast<std::int64_t>(content.size());
    const std::int64_t block = net::MultipartDownloader::BalancedBlockSize(size, 1);
    // Blocks that start before 3 MiB come, the first one after is cut off after 5,000 bytes.
    const std::int64_t cutBlock = (3 * kBlock + block - 1) / block * block;
    const std::int64_t resumeAt = cutBlock + 5000;
    struct Case {
        const char* name;
        std::string etag;
        // Without a validator, the last 64 KiB before the first missing byte are asked for
        // again, to tell the file from another of the same size.
        bool overlap;
    };
    const Case cases[] = {{"an ETag", "\"v1\"", false}, {"no validator", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_.Path());
        std::filesystem::create_directories(dir_.Path());
        server_.Serve({.content = content, .etag = c.etag, .cutAfter = 5000, .cutFrom = cutBlock});
        const ToolRun cut = Run({"--connections", "1", "--max-tries", "1"});
        ASSERT_EQ(cut.exitCode, 1);
        EXPECT_FALSE(Exists("v.mp4"));
        EXPECT_TRUE(Exists("v.mp4.part.state"));
        server_.TakeRanges();

        server_.Serve({.content = content, .etag = c.etag});
        const ToolRun resumed = Run();
        ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), content);
        // The probe, the overlap, then the cut block from its first missing byte and the
        // blocks after it, in the block size of the first run.
        std::vector<std::string> expected = {"bytes=0-0"};
        if (c.overlap) {
            expected.push_back("bytes=" + std::to_string(resumeAt - 65536) + "-" +
                               std::to_string(resumeAt - 1));
        }
        const std::size_t fixed = expected.size();
        for (std::int64_t start = cutBlock; start < size; start += block) {
            const std::int64_t end = start + block >= size ? size : start + block - 1;
            expected.push_back("bytes=" + std::to_string(start == cutBlock ? resumeAt : start) +
                               "-" + std::to_string(end));
        }
        std::vector<std::string> asked = server_.TakeRanges();
        ASSERT_GE(asked.size(), fixed);
        std::sort(asked.begin() + static_cast<std::ptrdiff_t>(fixed), asked.end());
        std::sort(expected.begin() + static_cast<std::ptrdiff_t>(fixed), expected.end());
        EXPECT_EQ(asked, expected);
        EXPECT_FALSE(Exists("v.mp4.part"));
        EXPECT_FALSE(Exists("v.mp4.part.state"));
    }
}

TEST_F(DownloaderToolIntegrityTest, ATransferThatBrokeOffAfterBringingBytesIsResumedInTheSameRun) {
    const std::string content = RandomBytes(3 * kBlock + 10, 29);
    const auto size = static_cast<std::int64_t>(content.size());
    const std::int64_t block = net::MultipartDownloader::BalancedBlockSize(size, 1);
    const std::int64_t cutBlock = block;  // the second block
    const auto range = [&](std::int64_t start, std::int64_t blockStart) {
        const std::int64_t end = blockStart + block >= size ? size : blockStart + block - 1;
        return "bytes=" + std::to_string(start) + "-" + std::to_string(end);
    };
    struct Case {
        const char* name;
        std::int64_t cutAfter;
        int cuts;
        int exitCode;
        int attempts;  // probes asked
    };
    const Case cases[] = {
        {"a connection dropped once mid-body", 5000, 1, 0, 2},
        {"a connection dropped at every try", 5000, -1, 1, 3},
        // The first try brought the first block, the second nothing: the same answer would
        // come again.
        {"a connection closed before any body byte", 0, -1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_.Path());
        std::filesystem::create_directories(dir_.Path());
        server_.Serve({.content = content,
                       .etag = "\"e\"",
                       .cutAfter = c.cutAfter,
                       .cutFrom = cutBlock,
                       .cuts = c.cuts});
        server_.TakeRanges();
        const ToolRun run = Run({"--connections", "1", "--max-tries", "3"});
        ASSERT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::vector<std::string> asked = server_.TakeRanges();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "bytes=0-0"), c.attempts);
        EXPECT_EQ(run.err.find("trying again") != std::string::npos, c.attempts > 1) << run.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), content);
            // Nothing the first try had put on the disk is asked for again.
            std::vector<std::string> expected = {"bytes=0-0", range(0, 0),
                                                 range(cutBlock, cutBlock), "bytes=0-0",
                                                 range(cutBlock + c.cutAfter, cutBlock)};
            for (std::int64_t start = cutBlock + block; start < size; start += block) {
                expected.push_back(range(start, start));
            }
            EXPECT_EQ(asked, expected);
            EXPECT_FALSE(Exists("v.mp4.part.state"));
        } else {
            // The reason the program shows is the last line, not a notice of another try.
            const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
            EXPECT_EQ(last.find("trying again"), std::string::npos) << run.err;
            EXPECT_FALSE(Exists("v.mp4"));
            EXPECT_TRUE(Exists("v.mp4.part.state"));
        }
    }
}

TEST_F(DownloaderToolIntegrityTest, RecordsWithAndWithoutBegunBlocksResumeWhereTheyStopped) {
    const std::string content = RandomBytes(3 * kBlock, 19);
    server_.Serve({.content = content, .etag = "\"r\""});
    const std::string head = "corvane part record 1\nsize " + std::to_string(content.size()) +
                             "\nblock-size " + std::to_string(kBlock) +
                             "\netag \"r\"\nlast-modified \ndone 1\n";
    struct Case {
        const char* name;
        std::string record;
        std::int64_t present;  // bytes of block 2 the part holds
    };
    const Case cases[] = {
        {"a record of an earlier version, without begun blocks", head + "end\n", 0},
        {"a begun block", head + "begun 2 1000\nend\n", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded bytes are the file's; the others are not, and must not stay.
        std::string part = content.substr(0, static_cast<std::size_t>(kBlock + c.present));
        part += std::string(content.size() - part.size(), 'x');
        WriteFile(dir_.Path() / "v.mp4.part", part);
        WriteFile(dir_.Path() / "v.mp4.part.state", c.record);
        server_.TakeRanges();
        const ToolRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), content);
        std::vector<std::string> asked = server_.TakeRanges();
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, (std::vector<std::string>{"bytes=0-0",
                                                   "bytes=" + std::to_string(kBlock + c.present) +
                                                       "-" + std::to_string(2 * kBlock - 1),
                                                   "bytes=" + std::to_string(2 * kBlock) + "-" +
                                                       std::to_string(3 * kBlock)}));
        std::filesystem::remove(dir_.Path() / "v.mp4");
    }
}

TEST_F(DownloaderToolIntegrityTest, AFileReplacedOnTheServerIsNeverMixedWithTheOldOne) {
    const std::string first = RandomBytes(3 * kBlock + 77, 10);
    const std::string second = RandomBytes(3 * kBlock + 77, 11);
    const std::string longer = RandomBytes(4 * kBlock + 5, 12);
    struct Case {
        const char* name;
        Served before;
        Served after;
    };
    const std::vector<Case> cases = {
        {"another ETag", {.content = first, .etag = "\"a\""}, {.content = second, .etag = "\"b\""}},
        {"another Last-Modified",
         {.content = first, .lastModified = "Mon, 07 Dec 2026 10:00:00 GMT"},
         {.content = second, .lastModified = "Sun, 13 Dec 2026 10:00:00 GMT"}},
        {"no validator, another size", {.content = first}, {.content = longer}},
        {"a validator before, none now", {.content = first, .etag = "\"a\""}, {.content = second}},
        {"no validator, the same size", {.content = first}, {.content = second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_.Path());
        std::filesystem::create_directories(dir_.Path());
        Served cutOff = c.before;
        cutOff.cutAfter = 100;
        cutOff.cutFrom = 2 * kBlock;
        server_.Serve(cutOff);
        ASSERT_EQ(Run({"--connections", "1", "--max-tries", "1"}).exitCode, 1);
        ASSERT_TRUE(Exists("v.mp4.part.state"));

        server_.Serve(c.after);
        const ToolRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), c.after.content);
    }
}

TEST_F(DownloaderToolIntegrityTest, AFileReplacedWhileItDownloadsStartsOverOnce) {
    const std::string first = RandomBytes(3 * kBlock + 1, 13);
    const std::string second = RandomBytes(3 * kBlock + 1, 14);
    server_.Serve({.content = first, .etag = "\"a\"", .delay = 200ms});
    ToolProcess tool({server_.Url(), "-o", "v.mp4", "--connections", "1"}, dir_.Path());
    // Replaced once the first block has gone out: the next block's If-Range no longer fits.
    ASSERT_TRUE(WaitFor([&] { return server_.Answered() >= 2; }, 20s));
    server_.Serve({.content = second, .etag = "\"b\""});
    const ToolRun run = tool.Finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), second);
}

TEST_F(DownloaderToolIntegrityTest, PartFilesThatDoNotFitTheRemoteFileAreStartedOver) {
    const std::string content = RandomBytes(2 * kBlock + 3, 15);
    server_.Serve({.content = content, .etag = "\"x\""});
    struct Case {
        const char* name;
        std::string part;
        std::string record;
    };
    const std::vector<Case> cases = {
        {"longer than the file, no record", std::string(content.size() + 5000, 'x'), ""},
        {"a record of a longer file", std::string(content.size() + 5000, 'x'),
         "corvane part record 1\nsize 2102280\nblock-size 1048576\netag \"x\"\nlast-modified "
         "\ndone 1-2\nend\n"},
        {"a record cut off", std::string(content.size(), 'x'),
         "corvane part record 1\nsize 2097155\nblock-size 1048576\netag \"x\"\nlast-mod"},
        {"a record without a block size", std::string(content.size(), 'x'),
         "corvane part record 1\nsize 2097155\nblock-size 0\netag \"x\"\nlast-modified "
         "\ndone 1-2\nend\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_.Path() / "v.mp4.part", c.part);
        if (!c.record.empty()) {
            WriteFile(dir_.Path() / "v.mp4.part.state", c.record);
        }
        const ToolRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), content);
        std::filesystem::remove(dir_.Path() / "v.mp4");
    }
}

TEST_F(DownloaderToolIntegrityTest, AKilledDownloadResumesFromItsRecord) {
    const std::string content = RandomBytes(8 * kBlock, 16);
    server_.Serve({.content = content, .delay = 150ms});
    ToolProcess tool({server_.Url(), "-o", "v.mp4", "--connections", "1"}, dir_.Path());
    const auto recordedBlocks = [&] {
        const std::string record = ReadFile(dir_.Path() / "v.mp4.part.state");
        return record.find("\ndone 1") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(recordedBlocks, 30s));
    tool.Kill();
    tool.Finish();
    EXPECT_FALSE(Exists("v.mp4"));
    server_.TakeRanges();
    const std::string record = ReadFile(dir_.Path() / "v.mp4.part.state");
    std::size_t doneBlocks = 0;
    for (std::size_t at = record.find("\ndone "); at != std::string::npos;
         at = record.find("\ndone ", at + 1)) {
        ++doneBlocks;
    }

    server_.Serve({.content = content});
    const ToolRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), content);
    const auto asked = server_.TakeRanges();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "bytes=0-1048575"), 0)
        << "a recorded block was asked for again";
    // Each block not done once at most (a begun one from where it stopped), besides the
    // probe and, without a validator, the overlap that checks the part is still the file.
    EXPECT_LE(asked.size(), 8 - doneBlocks + 2) << record;
}

// A stop asked for (the program shutting down) ends the tool cleanly: its record names what
// came, its lock file goes, and the next run asks only for the rest.
TEST_F(DownloaderToolIntegrityTest, AStoppedDownloadKeepsItsRecordAndLeavesNoLockBehind) {
    SlowFile file(21);
    ASSERT_TRUE(file.server.Start());
    const std::vector<std::string> arguments = file.Arguments();
    test_support::ThrottledServer& server = file.server;
    ToolProcess tool(arguments, dir_.Path());
    ASSERT_TRUE(WaitFor([&] { return server.BodyBytesSent() >= 512 * 1024; }, 30s));
    tool.Terminate();
    const ToolRun stopped = tool.Finish();
    EXPECT_EQ(stopped.exitCode, 1);
    // Who stopped it is said, so that a stop nobody expected can be traced.
    EXPECT_NE(stopped.err.find("stopped (SIGTERM from process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << stopped.err;
    EXPECT_FALSE(Exists("v.mp4.lock"));
    EXPECT_FALSE(Exists("v.mp4"));
    const std::string record = ReadFile(dir_.Path() / "v.mp4.part.state");
    EXPECT_NE(record.find("\nbegun "), std::string::npos) << record;
    const std::int64_t sentBeforeStop = server.BodyBytesSent();

    // Everything that came before the stop was on the disk: nothing of it is asked again
    // but the overlap of a block's bytes still in the socket's buffers.
    ExpectTheRestOnly(file, sentBeforeStop);
    EXPECT_FALSE(Exists("v.mp4.lock"));
}

// The program that started a download ends (kill -9, a crash): the download stops as if asked,
// instead of finishing into bin/ for nobody while the program started again fetches it anew.
TEST_F(DownloaderToolIntegrityTest, ADownloadWhoseProgramEndedStopsAndIsResumedFromItsRecord) {
    SlowFile file(22);
    ASSERT_TRUE(file.server.Start());
    const std::vector<std::string> arguments = file.Arguments();
    test_support::ThrottledServer& server = file.server;
    ToolProcess program(arguments, dir_.Path(), /*throughShell=*/true);
    ASSERT_TRUE(WaitFor([&] { return server.BodyBytesSent() >= 512 * 1024; }, 30s));
    const long tool = program.ToolProcessId();
    ASSERT_GT(tool, 0);
    program.Kill();
    program.Finish();
    const auto toolEnded = [&] {
        return !std::filesystem::exists("/proc/" + std::to_string(tool) + "/status") ||
               ReadFile("/proc/" + std::to_string(tool) + "/status").find("State:\tZ") !=
                   std::string::npos;
    };
    ASSERT_TRUE(WaitFor(toolEnded, 10s)) << "the download went on without its program";
    EXPECT_FALSE(Exists("v.mp4.lock"));
    EXPECT_FALSE(Exists("v.mp4"));
    const std::int64_t sentBeforeEnd = server.BodyBytesSent();
    ASSERT_LT(sentBeforeEnd, static_cast<std::int64_t>(file.content.size()));

    ExpectTheRestOnly(file, sentBeforeEnd);
}

// The record follows the blocks in flight too: a download killed at any moment asks again
// for little more than what had not reached the disk, whatever the size of its blocks.
TEST_F(DownloaderToolIntegrityTest, AKilledDownloadFetchesAgainAtMostAboutASecondOfEachConnection) {
    constexpr int kConnections = 3;
    constexpr std::int64_t kRate = 128 * 1024;  // bytes a second, each connection
    const std::string content = RandomBytes(3 * kBlock, 20);
    const auto size = static_cast<std::int64_t>(content.size());
    // One block a connection, each taking eight seconds: far more than a second of it.
    ASSERT_EQ(net::MultipartDownloader::BalancedBlockSize(size, kConnections), kBlock);
    test_support::TempDir served("corvane-tool-served");
    WriteFile(served.Path() / "v.mp4", content);
    test_support::ThrottledServer server(served.Path(), kRate);
    ASSERT_TRUE(server.Start());

    const auto started = std::chrono::steady_clock::now();
    ToolProcess tool(
        {server.Url("v.mp4"), "-o", "v.mp4", "--connections", std::to_string(kConnections)},
        dir_.Path());
    // Killed once half of every block has come and the record names blocks in flight: the
    // moment is not tied to the record's writes.
    const auto halfwayAndRecorded = [&] {
        return server.BodyBytesSent() >= size / 2 &&
               ReadFile(dir_.Path() / "v.mp4.part.state").find("\nbegun ") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(halfwayAndRecorded, 60s));
    tool.Kill();
    tool.Finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::int64_t sentBeforeKill = server.BodyBytesSent();
    ASSERT_FALSE(Exists("v.mp4"));

    server.SetRate(0);
    const ToolRun run =
        RunTool({server.Url("v.mp4"), "-o", "v.mp4", "--connections", std::to_string(kConnections)},
                dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), content);
    const std::int64_t fetchedAgain = server.BodyBytesSent() - sentBeforeKill;
    // What a connection transferred in two seconds at the rate it had (the record is
    // written a second after the one before, once the part's data are on the disk, which
    // takes its own time on a loaded machine), and 64 KiB a connection of data in buffers
    // on the way.
    const double rate = static_cast<double>(sentBeforeKill) / seconds / kConnections;
    const auto allowance = static_cast<std::int64_t>(kConnections * (2.0 * rate + 65536));
    EXPECT_LE(fetchedAgain, size - sentBeforeKill + allowance)
        << "sent before the kill " << sentBeforeKill << " bytes at " << rate
        << " bytes/s a connection";
    // Whole blocks again would be the size itself.
    ASSERT_LT(size - sentBeforeKill + allowance, size);
}

TEST_F(DownloaderToolIntegrityTest,
       AnAnnouncedSizeBeyondTheFreeSpaceIsRefusedBeforeAnythingIsMade) {
    const std::int64_t huge = std::int64_t{1} << 60;
    const std::string start = RandomBytes(300 * 1024, 21);
    struct Case {
        const char* name;
        bool ranges;
    };
    for (const Case& c : {Case{"over ranges", true}, Case{"in one stream", false}}) {
        SCOPED_TRACE(c.name);
        server_.Serve({.content = start, .ranges = c.ranges, .declaredSize = huge});
        const ToolRun run = Run();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("not enough free space"), std::string::npos) << run.err;
        EXPECT_FALSE(Exists("v.mp4"));
        EXPECT_FALSE(Exists("v.mp4.part"));
        EXPECT_FALSE(Exists("v.mp4.part.state"));
    }
}

TEST_F(DownloaderToolIntegrityTest, AFailedAttemptLeavesNoPartFarLargerThanWhatItReceived) {
    // A server that announces far more than it has: as large as fits on the disk, up to
    // 10 GB, of which 300 KiB come.
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(dir_.Path(), error);
    ASSERT_FALSE(error);
    const std::int64_t declared = std::min<std::int64_t>(
        std::int64_t{10} * 1000 * 1000 * 1000, static_cast<std::int64_t>(space.available / 2));
    ASSERT_GT(declared, 64 * kBlock);
    const std::string start = RandomBytes(300 * 1024, 22);
    for (const char* connections : {"1", "3"}) {
        SCOPED_TRACE(connections);
        std::filesystem::remove_all(dir_.Path());
        std::filesystem::create_directories(dir_.Path());
        server_.Serve({.content = start, .etag = "\"big\"", .declaredSize = declared});
        const ToolRun run = Run({"--connections", connections});
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_TRUE(Exists("v.mp4.part"));
        EXPECT_LE(std::filesystem::file_size(dir_.Path() / "v.mp4.part"), start.size());

        // The record still fits the part: the next attempt goes on from the last byte of it.
        const std::uintmax_t kept = std::filesystem::file_size(dir_.Path() / "v.mp4.part");
        server_.TakeRanges();
        Run({"--connections", "1"});
        const std::vector<std::string> asked = server_.TakeRanges();
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[1].substr(0, asked[1].find('-')), "bytes=" + std::to_string(kept));
    }
}

TEST_F(DownloaderToolIntegrityTest, ServersThatEncodeWhatMayBeEncodedStillGiveTheFile) {
    const std::string content = RandomBytes(3 * kBlock + 500, 23);
    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "over ranges" : "in one stream");
        server_.Serve({.content = content, .ranges = ranges, .encodesWhenAccepted = true});
        const ToolRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), content);
        std::filesystem::remove(dir_.Path() / "v.mp4");
    }
}

TEST_F(DownloaderToolIntegrityTest, ASecondDownloaderOfTheSameOutputLeavesItAlone) {
    const std::string content = RandomBytes(3 * kBlock, 17);
    server_.Serve({.content = content, .delay = 300ms});
    ToolProcess first({server_.Url(), "-o", "v.mp4"}, dir_.Path());
    ASSERT_TRUE(WaitFor([&] { return server_.Answered() >= 1; }, 20s));

    const ToolRun second = Run();
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_NE(second.err.find("another download of this file is running"), std::string::npos)
        << second.err;

    const ToolRun run = first.Finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), content);
    EXPECT_FALSE(Exists("v.mp4.lock"));
}

TEST_F(DownloaderToolIntegrityTest, SlowServersFailAsTooSlow) {
    // Silent before its head.
    server_.Serve({.content = RandomBytes(1000, 18), .delay = 60s});
    const ToolRun silent = Run({"--min-speed-time", "2"});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_NE(silent.err.find("too slow"), std::string::npos) << silent.err;

    // Trickling: a few bytes a second, under a floor of 1,000.
    test_support::LocalHttpServer trickle;
    trickle.Routes().Get("/t.mp4", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            100000, "video/mp4", [](size_t offset, size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(500ms);
                const std::string bytes(10, static_cast<char>('a' + offset % 26));
                return sink.write(bytes.data(), bytes.size());
            });
    });
    ASSERT_TRUE(trickle.Start());
    for (const char* connections : {"1", "3"}) {
        const ToolRun slow =
            RunTool({trickle.BaseUrl() + "/t.mp4", "-o", "t.mp4", "--min-speed", "1000",
                     "--min-speed-time", "2", "--connections", connections},
                    dir_.Path());
        EXPECT_EQ(slow.exitCode, 1);
        EXPECT_NE(slow.err.find("too slow"), std::string::npos) << slow.err;
        EXPECT_FALSE(Exists("t.mp4"));
    }
}

}  // namespace
}  // namespace corvane::tasks
