// The second way to a video's media: the state of its page, read in the page and parsed
// here, and a whole download through it in real headless Chromium.
#include "tasks/video_page_media.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "browser/browser_kit.h"
#include "tasks/download_engine.h"
#include "tests/support/local_http_server.h"
#include "tests/support/log_lines.h"
#include "tests/support/session_test_support.h"
#include "tests/support/video_page_site.h"
#include "tests/tasks/engine_test_support.h"
#include "util/base64.h"

namespace corvane::tasks {
namespace {

using namespace std::chrono_literals;

// One rendition as the page's state holds it, with its address in Base64. That alphabet needs no
// escaping in a JSON string, and the result is also a valid JavaScript literal, so it serves both
// the parser's cases and the pages built below.
std::string Main(std::string_view address) {
    return "{\"main_url\":\"" + util::EncodeBase64(address) + "\"}";
}

TEST(ReadPageStateTest, TakesTheHighestRenditionThatGivesAWebAddress) {
    std::string unpadded = util::EncodeBase64("https://cdn/u");
    // The address has 13 bytes, one more than a multiple of three, so its Base64 ends in "==" and
    // erasing from the first "=" drops both. An address whose length is a multiple of three would
    // have no padding, and erase would throw.
    unpadded.erase(unpadded.find('='));
    struct Case {
        const char* what;
        std::string videoList;
        std::string playAddress;
    };
    // An empty playAddress means that no rendition was usable. A higher rendition that is null,
    // lacks its address or does not decode to one gives way to the next lower: in the third case
    // video_4 and video_3 both fall out and video_2 is taken. The address must also begin with
    // http or https; merely containing one, as the text starting with "-o" does, is not enough.
    const Case cases[] = {
        {"all four: video_4 wins",
         "{\"video_1\":" + Main("http://cdn/1") + ",\"video_2\":" + Main("http://cdn/2") +
             ",\"video_3\":" + Main("http://cdn/3") + ",\"video_4\":" + Main("https://cdn/4") + "}",
         "https://cdn/4"},
        {"lower ones only",
         "{\"video_1\":" + Main("http://cdn/1") + ",\"video_2\":" + Main("http://cdn/2") + "}",
         "http://cdn/2"},
        {"members the page left undefined",
         "{\"video_4\":null,\"video_3\":{\"main_url\":null,\"backup_url_1\":null},\"video_2\":" +
             Main("http://cdn/2") + "}",
         "http://cdn/2"},
        {"Base64 that is no address, then a good one",
         "{\"video_4\":{\"main_url\":\"!!!!\"},\"video_1\":" + Main("http://cdn/1") + "}",
         "http://cdn/1"},
        {"unpadded Base64, as the API's", "{\"video_2\":{\"main_url\":\"" + unpadded + "\"}}",
         "https://cdn/u"},
        {"addresses that are not http(s)",
         "{\"video_4\":" + Main("file:///etc/passwd") + ",\"video_3\":" +
             Main("javascript:alert(1)") + ",\"video_2\":" + Main("-o /tmp/x http://cdn/2") + "}",
         ""},
        {"a main_url that is no string",
         "{\"video_4\":{\"main_url\":123},\"video_3\":{\"main_url\":[\"" +
             util::EncodeBase64("http://cdn/3") + "\"]},\"video_2\":{\"main_url\":{}}}",
         ""},
        {"renditions in another shape", "[" + Main("http://cdn/1") + "]", ""},
        {"no renditions", "{}", ""},
        {"no list", "null", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PageState state = ReadPageState(
            "{\"address\":\"https://site/6900\",\"videoResource\":{\"normal\":"
            "{\"video_list\":" +
            c.videoList + "}}}");
        // The page's address is expected even where the list gives nothing, so a page that was
        // read but has no media can be told from one that gave no answer.
        EXPECT_EQ(state.pageAddress, "https://site/6900");
        EXPECT_EQ(state.streams.video, c.playAddress);
    }
    // Text that is not complete JSON, including an object cut off after its first key, yields an
    // empty state and no exception.
    for (const char* answer : {"", "undefined", "<html></html>", "{\"address\":"}) {
        SCOPED_TRACE(answer);
        const PageState state = ReadPageState(answer);
        EXPECT_EQ(state.pageAddress, "");
        EXPECT_FALSE(state.streams.Found());
    }
}

TEST(IsAddressOfPageTest, TheSamePathWithWhatTheSiteAddsOnItsWay) {
    const std::string target = "https://site/6900";
    struct Case {
        std::string pageAddress;
        bool same;
    };
    const Case cases[] = {
        {target, true},
        {target + "?wid_try=1", true},
        {target + "#comments", true},
        {"", false},
        {"about:blank", false},
        {target + "1", false},  // another video
        {target + "/related", false},
        {"https://site/", false},
        {"https://other/6900", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAddressOfPage(c.pageAddress, target), c.same) << c.pageAddress;
    }
    // Two empty addresses are equal as strings, yet they name no page.
    EXPECT_FALSE(IsAddressOfPage("", ""));
}

// A page whose state assigns its renditions the way the site's scripts do, with members
// left undefined along the way and in the list itself.
std::string HydratedPage(const std::string& videoList) {
    // The word undefined is valid in a script but not in JSON, so this state can be read only
    // after the browser has run the script. The list is inserted as it stands, which lets callers
    // write it with unquoted keys and undefined members.
    return "<!DOCTYPE html><html><body><p>video</p><script>window._SSR_HYDRATED_DATA = "
           "{anyVideo: {gidInformation: {gid: undefined, packerData: {video: {title: undefined, "
           "videoResource: {dash: undefined, normal: {video_list: " +
           videoList + "}}}}}}};</script></body></html>";
}

// Five rows take the same way in, an API answer without media, and then part: three kinds of page
// state that hold an address, one state without any, and one page where only the player's request
// reveals it.
TEST(PageFallbackDownloadTest, AVideoTheApiGivesNoAddressForDownloadsThroughItsPage) {
    const std::string withRenditions = "6900000000000000101";
    const std::string withoutRenditions = "6900000000000000102";
    // Today's pages: the state as a script element's text, and a series episode.
    const std::string scriptElement = "7300000000000000103";
    const std::string seriesEpisode = "7300000000000000104";
    // A player whose address only its own request gives away.
    const std::string playerOnly = "7300000000000000105";
    // What the handlers use: declared first, so it outlives the server.
    testing::HandlerLog seen;
    // Keys are the last part of the media path. The contents differ, so comparing a saved file
    // with its entry also shows which rendition was fetched. The handlers read this map by
    // reference from the servers' threads, so it is declared before the servers and never changed.
    const std::map<std::string, std::string> files = {
        {"low", testing::RandomBytes(40 * 1024, 1)},
        {"high", testing::RandomBytes(90 * 1024, 2)},
        {"element", testing::RandomBytes(50 * 1024, 3)},
        {"series", testing::RandomBytes(60 * 1024, 4)},
        {"player", testing::RandomBytes(70 * 1024, 5)}};
    test_support::VideoPageSite videoPages;
    test_support::LocalHttpServer media;  // the article API and the media files, plain http
    // The API answers successfully but with empty data, which sends each row on to its video page.
    media.Routes().Get("/video/app/article/information/v23/",
                       [&seen](const httplib::Request& request, httplib::Response& response) {
                           seen.Add(request);
                           response.set_content("{\"data\":{}}", "application/json");
                       });
    media.Routes().Get(R"(/media/(\w+))",
                       [&](const httplib::Request& request, httplib::Response& response) {
                           seen.Add(request);
                           const auto file = files.find(request.matches[1]);
                           if (file == files.end()) {
                               response.status = 404;
                               return;
                           }
                           response.set_content(file->second, "video/mp4");
                       });
    // The pages and the API host below are built from this server's address and port, so it is
    // started before them.
    ASSERT_TRUE(media.Start());

    session::testing::SecureTestSite site;
    site.Html("/", "<!DOCTYPE html><html><body>home</body></html>");
    // Here video_4 has no address and video_2 is undefined, so video_3, the 90 KiB "high" file, is
    // the best that remains; taking the first usable entry would save "low" instead.
    site.Html("/" + withRenditions,
              HydratedPage("{video_1: " + Main(media.BaseUrl() + "/media/low") +
                           ", video_2: undefined, video_3: {main_url: \"" +
                           util::EncodeBase64(media.BaseUrl() + "/media/high") +
                           "\", definition: undefined}, video_4: {main_url: undefined}}"));
    // The state exists but ends before any list, so this row has to fail after all the ways to an
    // address have been tried.
    site.Html("/" + withoutRenditions,
              "<!DOCTYPE html><html><body><script>window._SSR_HYDRATED_DATA = {anyVideo: "
              "{gidInformation: {packerData: undefined}}};</script></body></html>");
    videoPages.SetPage(scriptElement, {test_support::VideoPageForm::kScriptElement,
                                       media.BaseUrl() + "/media/element", ""});
    videoPages.SetPage(seriesEpisode, {test_support::VideoPageForm::kSeries,
                                       media.BaseUrl() + "/media/series", ""});
    videoPages.AddRoutes(site.Routes());
    // A page served over HTTPS loads no media over plain HTTP: the player's comes from the
    // site itself.
    site.Routes().Get("/stream/player",
                      [&](const httplib::Request& request, httplib::Response& response) {
                          seen.Add(request);
                          response.set_content(files.at("player"), "video/mp4");
                      });
    ASSERT_TRUE(site.Start());
    // This page needs an address on the site itself, so it is set only once the site is running,
    // although the routes were added before.
    videoPages.SetPage(playerOnly,
                       {test_support::VideoPageForm::kPlayerOnly, site.Url("/stream/player"), ""});

    test_support::TempDir run("corvane-page-fallback");
    ASSERT_TRUE(testing::InstallDownloader(run.Path()));
    form::AppConfig config = site.Config();
    config.hosts.articleApiHost = "127.0.0.1:" + std::to_string(media.Port());
    config.secrets.ttreqToken = "token";
    form::RecordingUiServices ui;
    form::AppContext context(run.Path(), config, ui);
    form::FormModel& form = context.Form();
    session::BrowserSession session(context);
    ASSERT_TRUE(session.Initialise());
    session.RegisterCommands();
    form.SetChecked("选择框_无界面", true);
    form.Click("按钮3");
    // The conditions are checked in this order so that the wait for a loaded page starts only when
    // there is a session to ask.
    ASSERT_TRUE(session::testing::Eventually([&] {
        return !session.Starting() && session.CurrentSession() != 0 && session.WaitLoaded("", 1s);
    })) << form.Text("标签_浏览器提示");

    VideoPageTimings timings;
    timings.addressRetry = 100ms;
    timings.addressRetryLimit = 100;
    timings.readPause = 100ms;
    VideoPageMediaReader reader(context, session, timings);
    // Every line, also those the pane has let go of to keep its size.
    form::LogLines logLines(form);
    {
        // The engine calls the reader through a reference, so it lives in an inner block and is
        // gone before the reader and the session.
        DownloadEngine engine(
            context, nullptr, DownloadEngine::Seams{{}, {}, 200ms},
            [&reader](std::string_view articleId) { return reader.Read(articleId); });
        engine.RegisterCommands();
        form.SetText("编辑框_保存目录", (run.Path() / "down").string());
        form.SetChecked("选择框_输出日志", true);
        // Both rows run at once and want the one browser at the same time.
        form.AppendNumberedRow("超级列表框1", {"", "页面视频", "v0101", "", withRenditions});
        // The cells are number, title, media id, cover and video id. The title becomes the name of
        // the saved file, and the video id leads to the page.
        form.AppendNumberedRow("超级列表框1", {"", "无数据", "v0102", "", withoutRenditions});
        form.AppendNumberedRow("超级列表框1", {"", "脚本元素", "v0103", "", scriptElement});
        form.AppendNumberedRow("超级列表框1", {"", "合集", "v0104", "", seriesEpisode});
        form.AppendNumberedRow("超级列表框1", {"", "播放器", "v0105", "", playerOnly});
        form.Click("按钮_下载");
        ASSERT_TRUE(testing::WaitFor(
            [&] {
                // A row counts as finished once column 5 holds something other than empty or
                // "下载中". A failed row therefore ends the wait as well, and the checks below report
                // it with the log instead of a timeout.
                for (std::size_t row = 0; row < 5; ++row) {
                    const std::string status = form.Cell("超级列表框1", row, 5);
                    if (status.empty() || status == "下载中") {
                        return false;
                    }
                }
                return true;
            },
            60s));
        // The second click on the same button ends the run, and the engine must be idle before the
        // block destroys it.
        form.Click("按钮_下载");
        ASSERT_TRUE(testing::WaitFor([&] { return engine.Idle(); }));
    }
    std::string log;
    for (const std::string& line : logLines.All()) {
        log += line + "\n";
    }
    EXPECT_EQ(form.Cell("超级列表框1", 0, 5), "完成") << log;
    EXPECT_EQ(testing::ReadFile(run.Path() / "down" / "页面视频.mp4"), files.at("high"));
    EXPECT_EQ(form.Cell("超级列表框1", 1, 5), "失败") << log;
    EXPECT_NE(log.find("视频页没有可用的播放地址：" + site.Url("/" + withoutRenditions)),
              std::string::npos)
        << log;
    // The reason names the attempts in the order they were made: the API, the page's state, then
    // the player.
    EXPECT_EQ(form.Cell("超级列表框1", 1, 10),
              "无法解析播放地址（接口：无播放信息；视频页：无可用地址；播放器：未请求媒体）");
    EXPECT_NE(log.find("播放地址改由视频页读得：" + withRenditions), std::string::npos) << log;
    EXPECT_EQ(form.Cell("超级列表框1", 2, 5), "完成") << log;
    EXPECT_EQ(testing::ReadFile(run.Path() / "down" / "脚本元素.mp4"), files.at("element"));
    EXPECT_EQ(form.Cell("超级列表框1", 3, 5), "完成") << log;
    EXPECT_EQ(testing::ReadFile(run.Path() / "down" / "合集.mp4"), files.at("series"));
    EXPECT_EQ(form.Cell("超级列表框1", 4, 5), "完成") << log;
    EXPECT_EQ(testing::ReadFile(run.Path() / "down" / "播放器.mp4"), files.at("player"));
    EXPECT_NE(log.find("播放地址改由播放器请求读得：" + playerOnly), std::string::npos) << log;
    // The browser never fetched the player's media: only the downloader did, naming the
    // video's page as the player did.
    std::size_t streamed = 0;
    // One file may be requested more than once, so each request to this path is checked. A missing
    // User-Agent is accepted, as it cannot be the browser's; a missing Referer stops the test
    // before the iterator is used.
    for (const auto& request : seen.All()) {
        if (request.target != "/stream/player") {
            continue;
        }
        ++streamed;
        const auto agent = request.headers.find("User-Agent");
        EXPECT_TRUE(agent == request.headers.end() ||
                    agent->second.find("Chrome") == std::string::npos);
        const auto referer = request.headers.find("Referer");
        ASSERT_NE(referer, request.headers.end());
        EXPECT_EQ(referer->second, site.Url("/" + playerOnly));
    }
    // Without this the loop above would also pass if nobody had requested the file at all.
    EXPECT_GT(streamed, 0u);
    // Every row asked the API first; only each page's highest rendition was fetched.
    EXPECT_EQ(seen.Targets("/video/app/").size(), 5u);
    // The paths are compared as a set, since repeated requests for one file do not matter here.
    // "/media/low" must be absent, and so is the player's file, which the site serves and not this
    // server.
    const std::vector<std::string> fetched = seen.Targets("/media/");
    EXPECT_EQ(std::set<std::string>(fetched.begin(), fetched.end()),
              (std::set<std::string>{"/media/high", "/media/element", "/media/series"}));
    // The poller is stopped first, so that it is not still at work on the session while the
    // browsers close.
    session.StopSessionPoller();
    browser::form_close_browsers();
}

}  // namespace
}  // namespace corvane::tasks
