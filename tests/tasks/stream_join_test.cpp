// Joining a video's picture and sound with the FFmpeg of the machine, on real media files.
#include "tasks/stream_join.h"

#include <atomic>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "form/worker.h"
#include "tests/support/temp_dir.h"
#include "tests/tasks/engine_test_support.h"
#include "tests/tasks/media_parts.h"

namespace corvane::tasks {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// The files and folders are laid out so that each rule has its own candidate: the file in "a"
// lacks the execute bit, those in "b" and "c" have it, and "d/tool" is a folder.
TEST(FindProgram, TakesTheFirstRunnableFileOfThatNameInTheSearchPath) {
    test_support::TempDir dir;
    const std::filesystem::path notRunnable = dir.Path() / "a" / "tool";
    const std::filesystem::path runnable = dir.Path() / "b" / "tool";
    const std::filesystem::path later = dir.Path() / "c" / "tool";
    WriteFile(notRunnable, "#!/bin/sh\n");
    WriteFile(runnable, "#!/bin/sh\n");
    WriteFile(later, "#!/bin/sh\n");
    ::chmod(runnable.c_str(), 0755);
    ::chmod(later.c_str(), 0755);
    // Folders normally carry execute permission as well, so a check of the permission alone would
    // take this one for a program.
    std::filesystem::create_directories(dir.Path() / "d" / "tool");  // a folder of that name
    const std::string a = (dir.Path() / "a").string();
    const std::string b = (dir.Path() / "b").string();
    const std::string c = (dir.Path() / "c").string();
    const std::string d = (dir.Path() / "d").string();
    struct Case {
        std::string searchPath;
        std::filesystem::path found;
    };
    // An empty path means nothing was found. In the first case "a" is passed over and "b" wins
    // before "c" is reached; the second shows that the order of the search path decides, not that
    // of the names. The third has empty entries at its start, middle and end, and must step over
    // them and the folder in "d" to reach "b".
    const Case cases[] = {
        {a + ":" + b + ":" + c, runnable},
        {c + ":" + b, later},
        {":" + d + "::" + b + ":", runnable},
        {a + ":" + d, {}},
        {"", {}},
    };
    for (const Case& one : cases) {
        EXPECT_EQ(FindProgram("tool", one.searchPath), one.found) << one.searchPath;
    }
    // A relative folder would name another place in every working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    // From here "b/tool" does exist and can run, so an empty result can come only from refusing
    // the relative entry. The working folder belongs to the whole process; the check below is an
    // EXPECT, which lets a failure still reach the line that restores it.
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(FindProgram("tool", "b"), std::filesystem::path());
    std::filesystem::current_path(before);
}

// The media bytes are held in memory and each test writes its own copies into a new folder, so a
// test may replace a part with something else without affecting the next.
class StreamJoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::MediaParts& parts = testing::SmallMediaParts();
        // A fatal failure in SetUp keeps the test body from running, so missing media is reported
        // once here and not as a failed join.
        ASSERT_FALSE(parts.video.empty()) << "ffmpeg could not make the test media";
        video_ = parts.video;
        audio_ = parts.audio;
    }

    std::filesystem::path In(const std::string& name) const { return dir_.Path() / name; }

    std::string video_;
    std::string audio_;
    test_support::TempDir dir_{"corvane-join"};
};

TEST_F(StreamJoinTest, JoinsPictureAndSoundIntoOneFileWithoutTouchingTheParts) {
    WriteFile(In("v.video.mp4"), video_);
    WriteFile(In("v.audio.m4a"), audio_);
    EXPECT_EQ(JoinStreams(dir_.Path(), "v.video.mp4", "v.audio.m4a", "v.joined.mp4"), "");
    EXPECT_EQ(testing::StreamKinds(In("v.joined.mp4")), (std::set<std::string>{"video", "audio"}));
    // Copied, not encoded again: the result is about as large as its parts together.
    const auto joined = std::filesystem::file_size(In("v.joined.mp4"));
    // With a picture of 100000 bytes and sound of 20000, the result must lie between 118000 and
    // 132000 bytes: room for a different container overhead, but not for a lost stream.
    EXPECT_GT(joined, video_.size() + audio_.size() * 9 / 10);
    EXPECT_LT(joined, (video_.size() + audio_.size()) * 11 / 10);
    EXPECT_EQ(ReadFile(In("v.video.mp4")), video_);
    EXPECT_EQ(ReadFile(In("v.audio.m4a")), audio_);
}

TEST_F(StreamJoinTest, AJoinThatFailsSaysWhyAndLeavesNoJoinedFile) {
    const std::string noise = testing::RandomBytes(40000, 11);
    const std::filesystem::path onlyFfmpeg = dir_.Path() / "only-ffmpeg";
    std::filesystem::create_directories(onlyFfmpeg);
    // FFmpeg and ffprobe usually sit in the same folder, so the case with only one of them needs a
    // folder of its own, holding just this link.
    std::filesystem::create_symlink(FindProgram("ffmpeg", ProgramSearchPath()),
                                    onlyFfmpeg / "ffmpeg");
    struct Case {
        std::string video;
        std::string audio;
        std::string searchPath;
        std::string reasonStart;
    };
    const Case cases[] = {
        // FFmpeg's own last line names the part it could not read.
        {video_, noise, ProgramSearchPath(), "合并音视频失败：v.audio.m4a: "},
        {noise, audio_, ProgramSearchPath(), "合并音视频失败：v.video.mp4: "},
        // Parts that are media, but not of the kind they should be.
        {video_, video_, ProgramSearchPath(), "合并结果缺少音频流"},
        {audio_, audio_, ProgramSearchPath(), "合并结果缺少视频流"},
        {video_, audio_, dir_.Path().string(), "找不到 ffmpeg"},
        {video_, audio_, onlyFfmpeg.string(), "找不到 ffprobe"},
    };
    // The cases share one folder, so both parts are written anew each time. Only the start of the
    // reason is compared, because what follows it in the first two cases is FFmpeg's own wording.
    for (const Case& c : cases) {
        WriteFile(In("v.video.mp4"), c.video);
        WriteFile(In("v.audio.m4a"), c.audio);
        const std::string reason =
            JoinStreams(dir_.Path(), "v.video.mp4", "v.audio.m4a", "v.joined.mp4", c.searchPath);
        EXPECT_TRUE(reason.starts_with(c.reasonStart)) << reason;
        EXPECT_FALSE(std::filesystem::exists(In("v.joined.mp4"))) << c.reasonStart;
        EXPECT_EQ(ReadFile(In("v.video.mp4")), c.video);
        EXPECT_EQ(ReadFile(In("v.audio.m4a")), c.audio);
    }
}

TEST_F(StreamJoinTest, AStoppedWorkerEndsTheJoinAndLeavesNoJoinedFile) {
    WriteFile(In("v.video.mp4"), video_);
    WriteFile(In("v.audio.m4a"), audio_);
    std::atomic<bool> returned{false};
    const form::WorkerHandle worker =
        form::StartWorker([&](std::uint32_t) {
            // Asked to stop before the join begins: its first wait point ends it.
            util::ThreadStopState()->RequestStop();
            JoinStreams(dir_.Path(), "v.video.mp4", "v.audio.m4a", "v.joined.mp4");
            returned = true;
        }).worker;
    ASSERT_TRUE(worker);
    ASSERT_TRUE(testing::WaitFor([&] { return !worker->Running(); }));
    // Still false means that control left the worker's function from inside JoinStreams, without
    // coming back to the line after the call.
    EXPECT_FALSE(returned.load());
    EXPECT_FALSE(std::filesystem::exists(In("v.joined.mp4")));
    EXPECT_EQ(ReadFile(In("v.audio.m4a")), audio_);
}

}  // namespace
}  // namespace corvane::tasks
