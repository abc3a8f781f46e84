/*
 * Feeds VideoOfPage a small made-up video page together with an address and compares the fields of
 * the resulting task. The page differs between cases only in an optional embed frame, so the group
 * id is the one field whose expected value changes.
 */
#include "collect/current_page_video.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::collect {
namespace {

constexpr const char* kHost = "www.ixigua.com";

// An empty `embed` leaves the iframe out, which is how a case asks for the fallback to the
// address.
std::string Page(const std::string& embed) {
    return "<script>window.data={\"video_id\":\"v0abc\",\"thumbnailUrl\":[\"https://p.test/"
           "center:640:360.jpg\"]};</script><h1 class=\"hasSource\">标题</h1>" +
           (embed.empty() ? std::string()
                          : "<iframe src=\"https://" + std::string(kHost) +
                                "/embed?group_id=" + embed + "\"></iframe>");
}

TEST(VideoOfPage, TheGroupIdComesFromTheEmbedAddressElseFromThePagesOwn) {
    struct Case {
        const char* what;
        std::string embed;
        std::string address;
        std::string groupId;
    };
    // The first case puts different ids in the frame and the address, so the expected 69…01 shows
    // that the frame wins. A number after /home/ is not taken for a video id.
    const Case cases[] = {
        {"embed", "6900000000000000001", "https://www.ixigua.com/7100000000000000009",
         "6900000000000000001"},
        {"bare id", "", "https://www.ixigua.com/7100000000000000001", "7100000000000000001"},
        {"video path", "", "https://www.ixigua.com/video/7100000000000000002/?logTag=ab12",
         "7100000000000000002"},
        {"item path", "", "https://www.ixigua.com/i6900000000000000003/", "6900000000000000003"},
        {"series episode", "", "https://www.ixigua.com/7000000000000000001?id=7100000000000000004",
         "7100000000000000004"},
        {"no id in the address", "", "https://www.ixigua.com/home/12345/video/", ""},
        {"no page", "", "", ""},
    };
    for (const Case& c : cases) {
        const tasks::DownloadTask video = VideoOfPage(Page(c.embed), kHost, c.address);
        EXPECT_EQ(video.articleId, c.groupId) << c.what;
        EXPECT_EQ(video.mediaId, "v0abc") << c.what;
        EXPECT_EQ(video.title, "标题") << c.what;
        // The page says 640:360; the task's cover has that size replaced.
        EXPECT_EQ(video.cover, "https://p.test/center:1680:940.jpg") << c.what;
        EXPECT_EQ(video.nickname, "") << c.what;
    }
}

}  // namespace
}  // namespace corvane::collect
