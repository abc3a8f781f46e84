#include "tasks/download_activity.h"

#include <gtest/gtest.h>

namespace corvane::tasks {
namespace {

TEST(DownloadActivity, OnlyOneClaimHoldsAVideoAtATime) {
    DownloadActivity activity;
    {
        DownloadActivity::Claim first(activity, "6900000000000000001");
        DownloadActivity::Claim second(activity, "6900000000000000001");
        DownloadActivity::Claim other(activity, "6900000000000000002");
        EXPECT_TRUE(first.Held());
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(other.Held());
        EXPECT_TRUE(activity.IsInUse("6900000000000000001.mp4.part"));
    }
    // The claim that did not hold must not have let go of the one that did, and once both
    // are gone the video is free again.
    EXPECT_FALSE(activity.IsInUse("6900000000000000001.mp4"));
    DownloadActivity::Claim again(activity, "6900000000000000001");
    EXPECT_TRUE(again.Held());
}

}  // namespace
}  // namespace corvane::tasks
