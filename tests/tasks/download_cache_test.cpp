// ClearDownloadCache over bin/ as the downloader leaves it: partial files, their records
// and locks of outputs that are free, in use here, or held by another downloader.
#include "tasks/download_cache.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/tasks/trash_home.h"
#include "util/file_lock.h"

namespace corvane::tasks {
namespace {

class DownloadCacheTest : public ::testing::Test {
protected:
    DownloadCacheTest() : context_(run_.Path(), form::AppConfig{}, ui_) {
        context_.Form().SetChecked("选择框_输出日志", true);
        std::filesystem::create_directories(Bin());
    }

    std::filesystem::path Bin() const { return run_.Path() / "bin"; }
    // A name no other test of the suite trashes, so finding it in the trash tells.
    std::string Unique(std::string_view name) const {
        return run_.Path().filename().string() + "-" + std::string(name);
    }
    void Put(const std::string& name) { std::ofstream(Bin() / name) << "bytes of " << name; }
    std::string Log() { return context_.Form().Text("编辑框_日志"); }

    test_support::TempDir run_{"corvane-cache"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    DownloadActivity activity_;
};

TEST_F(DownloadCacheTest, PartialsGoForGoodExceptThoseOfRunningDownloads) {
    const std::string free = Unique("free.mp4");
    const std::string here = "6900000000000000001.mp4";     // downloading in this program
    const std::string elsewhere = Unique("elsewhere.mp4");  // a downloader of an earlier run
    const std::string finished = Unique("finished.mp4");
    const std::string stray = Unique("stray.mp4");  // a record without its part file
    // The parts of a video whose picture and sound come apart: one finished, one partial.
    const std::string herePicture = "6900000000000000001.video.mp4";
    const std::string hereSound = "6900000000000000001.audio.m4a";
    const std::string leftSound = Unique("left.audio.m4a");  // kept by a failed join
    for (const std::string& output : {free, here, elsewhere, hereSound}) {
        for (const char* suffix : {".part", ".part.state", ".lock"}) {
            Put(output + suffix);
        }
    }
    Put(elsewhere);
    Put(finished);
    Put(herePicture);
    Put(leftSound);
    Put(stray + ".part.state");
    Put("youtube.exe");
    const DownloadActivity::InUse running(activity_, "6900000000000000001");
    util::FileLock otherDownloader(Bin() / (elsewhere + ".lock"));
    ASSERT_TRUE(otherDownloader.Held());

    ClearDownloadCache(context_, activity_);

    struct Case {
        std::string name;
        bool stays;
    };
    const Case cases[] = {
        {free + ".part", false},
        {free + ".part.state", false},
        {free + ".lock", false},
        {here + ".part", true},
        {here + ".part.state", true},
        {here + ".lock", true},
        {elsewhere + ".part", true},
        {elsewhere + ".part.state", true},
        {elsewhere + ".lock", true},
        {elsewhere, true},
        {finished, false},
        {stray + ".part.state", false},
        {herePicture, true},
        {hereSound + ".part", true},
        {hereSound + ".part.state", true},
        {leftSound, false},
        {"youtube.exe", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(Bin() / c.name), c.stays) << c.name;
    }
    // A trash on the same disk frees nothing: only the finished files went there.
    EXPECT_TRUE(std::filesystem::exists(testing::TrashedFilesFolder() / finished));
    EXPECT_TRUE(std::filesystem::exists(testing::TrashedFilesFolder() / leftSound));
    for (const char* suffix : {".part", ".part.state"}) {
        EXPECT_FALSE(std::filesystem::exists(testing::TrashedFilesFolder() / (free + suffix)));
    }
    EXPECT_EQ(Log(), "缓存清理完毕\r\n");
}

TEST_F(DownloadCacheTest, WithoutATrashPartialsStillGoAndTheStayingVideosAreTold) {
    Put("a.mp4");
    Put("b.mp4");
    Put("c.mp4.part");
    {
        const testing::TrashUnavailable noTrash;
        ClearDownloadCache(context_, activity_);
    }
    EXPECT_TRUE(std::filesystem::exists(Bin() / "a.mp4"));
    EXPECT_TRUE(std::filesystem::exists(Bin() / "b.mp4"));
    EXPECT_FALSE(std::filesystem::exists(Bin() / "c.mp4.part"));
    EXPECT_EQ(Log(), "无法移到回收站：2 个文件\r\n");
}

}  // namespace
}  // namespace corvane::tasks
