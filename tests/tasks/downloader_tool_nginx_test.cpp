// The downloader tool against Debian's nginx, which speaks Range, If-Range, ETag and
// Last-Modified as the field's servers do.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/tasks/downloader_tool_runner.h"
#include "tests/tasks/engine_test_support.h"

namespace corvane::tasks {
namespace {

using namespace std::chrono_literals;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolProcess;
using testing::ToolRun;
using testing::WaitFor;
using testing::WriteFile;

class DownloaderToolNginxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nginx_.Start()) << nginx_.Problem();
        std::filesystem::create_directories(nginx_.Root() / "slow");
    }

    // Requests nginx answered since the last call: "<Range>|<If-Range>|<status>".
    std::vector<std::string> NewRequests() {
        const std::vector<std::string> lines = nginx_.AccessLines();
        std::vector<std::string> fresh(lines.begin() + static_cast<long>(seen_), lines.end());
        seen_ = lines.size();
        return fresh;
    }
    bool Exists(const char* name) const { return std::filesystem::exists(dir_.Path() / name); }

    test_support::NginxServer nginx_;
    test_support::TempDir dir_{"corvane-tool-nginx"};
    std::size_t seen_ = 0;
};

TEST_F(DownloaderToolNginxTest, PlainAndParallelDownloadsAreExact) {
    const std::string small = RandomBytes(200 * 1024, 21);
    const std::string large = RandomBytes(5 * 1048576 + 333, 22);
    WriteFile(nginx_.Root() / "small.mp4", small);
    WriteFile(nginx_.Root() / "large.mp4", large);

    ToolRun run = RunTool({nginx_.BaseUrl() + "/small.mp4", "-o", "s.mp4"}, dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "s.mp4"), small);

    NewRequests();
    run = RunTool({nginx_.BaseUrl() + "/large.mp4", "-o", "l.mp4", "--connections", "3"},
                  dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "l.mp4"), large);
    // The probe and six blocks, each a range answered as one, each carrying the ETag.
    const auto requests = NewRequests();
    ASSERT_EQ(requests.size(), 7u);
    for (const std::string& request : requests) {
        EXPECT_TRUE(request.starts_with("bytes=")) << request;
        EXPECT_TRUE(request.ends_with("|206")) << request;
    }
    EXPECT_EQ(
        std::count_if(requests.begin(), requests.end(),
                      [](const std::string& r) { return r.find("|\"") != std::string::npos; }),
        6);
}

TEST_F(DownloaderToolNginxTest, ACutOffDownloadResumesOnlyWithTheSameFile) {
    const std::string first = RandomBytes(6 * 1048576, 23);
    const std::string second = RandomBytes(6 * 1048576, 24);
    const std::filesystem::path served = nginx_.Root() / "slow" / "v.mp4";
    const std::string address = nginx_.BaseUrl() + "/slow/v.mp4";
    const auto cutOff = [&] {
        ToolProcess tool({address, "-o", "v.mp4", "--connections", "2"}, dir_.Path());
        ASSERT_TRUE(WaitFor(
            [&] {
                return ReadFile(dir_.Path() / "v.mp4.part.state").find("\ndone 1") !=
                       std::string::npos;
            },
            30s));
        tool.Kill();
        tool.Finish();
        ASSERT_FALSE(Exists("v.mp4"));
    };

    // Resumed from the same file: no recorded block is asked for again.
    WriteFile(served, first);
    cutOff();
    NewRequests();
    ToolRun run = RunTool({address, "-o", "v.mp4"}, dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), first);
    const auto resumed = NewRequests();
    EXPECT_LT(resumed.size(), 7u);
    EXPECT_EQ(std::count_if(resumed.begin(), resumed.end(),
                            [](const std::string& r) { return r.starts_with("bytes=0-1048575|"); }),
              0);

    // The file replaced between two attempts, with the same size: nothing of the first one
    // may end up in the saved file.
    std::filesystem::remove(dir_.Path() / "v.mp4");
    cutOff();
    std::this_thread::sleep_for(1100ms);  // a Last-Modified of its own
    WriteFile(served, second);
    run = RunTool({address, "-o", "v.mp4"}, dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), second);
}

}  // namespace
}  // namespace corvane::tasks
