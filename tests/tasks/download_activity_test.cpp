#include "tasks/download_activity.h"

#include <atomic>
#include <barrier>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::tasks {
namespace {

constexpr const char* kVideo = "6900000000000000001";

// The cache cleanup spares the video's files exactly when `inUse`, and never files of
// other videos or other kinds.
void ExpectFilesInUse(const DownloadActivity& activity, bool inUse) {
    const std::string video = kVideo;
    // The whole file, or picture and sound apart and their join, each with its partials.
    for (const std::string& file :
         {video + ".mp4", video + ".mp4.part", video + ".mp4.part.3", video + ".video.mp4",
          video + ".video.mp4.part.state", video + ".audio.m4a", video + ".audio.m4a.lock",
          video + ".joined.mp4"}) {
        EXPECT_EQ(activity.IsInUse(file), inUse) << file;
    }
    for (const char* other : {"6900000000000000002.mp4", "69000000000000000011.mp4",
                              "6900000000000000001.json", "x6900000000000000001.mp4",
                              "6900000000000000002.audio.m4a", "69000000000000000011.video.mp4"}) {
        EXPECT_FALSE(activity.IsInUse(other)) << other;
    }
}

TEST(DownloadActivity, AClaimHoldsItsVideoForItsLifetimeOnly) {
    DownloadActivity activity;
    ExpectFilesInUse(activity, false);

    std::optional<DownloadActivity::Claim> first;
    first.emplace(activity, kVideo);
    ASSERT_TRUE(first->Held());
    {
        SCOPED_TRACE("while the claim is alive");
        ExpectFilesInUse(activity, true);
    }
    {
        // A second row of the same video does not get its files, another video does.
        DownloadActivity::Claim second(activity, kVideo);
        DownloadActivity::Claim other(activity, "6900000000000000002");
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(other.Held());
        EXPECT_TRUE(activity.IsInUse("6900000000000000002.mp4"));
    }
    {
        // The claim that did not hold went without letting go of the one that did.
        SCOPED_TRACE("after the refused claim ended");
        ExpectFilesInUse(activity, true);
        EXPECT_FALSE(DownloadActivity::Claim(activity, kVideo).Held());
    }

    first.reset();
    {
        SCOPED_TRACE("after the claim ended");
        ExpectFilesInUse(activity, false);
    }
    DownloadActivity::Claim again(activity, kVideo);
    EXPECT_TRUE(again.Held());
}

TEST(DownloadActivity, OfClaimsMadeAtOnceExactlyOneHolds) {
    constexpr int kWorkers = 8;
    DownloadActivity activity;
    std::atomic<int> held{0};
    // Every claim stays alive until all were made, so a second holder cannot hide behind
    // the first one's end.
    std::barrier allClaimed(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&] {
            DownloadActivity::Claim claim(activity, kVideo);
            held += claim.Held() ? 1 : 0;
            allClaimed.arrive_and_wait();
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(held.load(), 1);
    ExpectFilesInUse(activity, false);
}

}  // namespace
}  // namespace corvane::tasks
