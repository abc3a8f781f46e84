// The site's stand-ins on loopback, for trying the program by hand as a user would: the
// author pages and their list APIs, a search, a keyword and a channel page with their video
// pages, the author filter's search results and author pages, all over HTTPS (trusted by
// Chromium through an extra switch); the article-information API, the media files, the
// app's category feed and the de-duplication service over plain HTTP. The API gives no play
// address for the channel page's videos: they download through their video pages, whose
// state lists the rendition, once the browser runs. Prints the data/config.ini lines that
// point the program at them, then serves until interrupted, with a line for every feed
// request and every report the service receives.
//   build/tests/stand_in_site [authors=2] [videos per author=35] [media KiB/s=0]
//                             [--publishing N [--day-seconds S=480] [--seed X=1]]
// The third caps every media connection (0: no cap), so downloads last long enough to watch.
// --publishing adds N authors (1001 on) who publish over time, in compressed time where a
// day lasts S seconds: most about once a week, a few several times a day, some stop and
// some begin partway; each has some videos out already.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/author_filter_site.h"
#include "tests/support/author_site.h"
#include "tests/support/feed_stand_ins.h"
#include "tests/support/local_http_server.h"
#include "tests/support/media_parts.h"
#include "tests/support/page_card_site.h"
#include "tests/support/publishing_schedule.h"
#include "tests/support/session_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throttled_server.h"
#include "tests/support/video_page_site.h"
#include "util/base64.h"

namespace {

using namespace corvane;

volatile std::sig_atomic_t g_stop = 0;

constexpr long long kFirstRedesignedAuthor = 901;
constexpr long long kFirstPublishingAuthor = 1001;
// How long the publishing authors go on: far longer than anyone tries the program.
constexpr double kPublishingHours = 24;
// Authors of today's site: their videos' ids begin with 7, the article API gives no usable
// address for them (its main_url decodes to bytes), and their video pages come in each of
// today's forms in turn.
constexpr long long kFirstNewerAuthor = 201;
constexpr int kNewerAuthors = 2;
constexpr int kNewerVideos = 5;
constexpr test_support::VideoPageForm kNewerForms[kNewerVideos] = {
    test_support::VideoPageForm::kScriptElement, test_support::VideoPageForm::kSeries,
    test_support::VideoPageForm::kSeparateStreams, test_support::VideoPageForm::kPlayerOnly,
    test_support::VideoPageForm::kHydratedGlobal};

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small file that stands for a video; its bytes depend on the id, so two videos differ.
std::string MediaBytes(const std::string& id) {
    std::string bytes(256 * 1024, '\0');
    unsigned state = static_cast<unsigned>(std::hash<std::string>{}(id));
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

// Four cards of two authors for each kind of page; the ids differ between the pages, so
// every page queues videos of its own.
void AddCardPages(test_support::PageCardSite& pages) {
    struct Kind {
        const char* name;
        std::string (*card)(const test_support::CardFields&);
        const char* cover;
    };
    const Kind kinds[] = {
        {"search", test_support::SearchPageCard, "/img/crop-center:320:180.jpg"},
        {"keyword", test_support::KeywordPageCard, "/img/xg-center-qs:320:180:q75.webp"},
        {"channel", test_support::ChannelPageCard, "/img/crop-center:320:180.jpg"},
    };
    int id = 1;
    for (const Kind& kind : kinds) {
        std::string cards;
        for (int i = 1; i <= 4; ++i, ++id) {
            cards +=
                kind.card({"69000000000000" + std::to_string(10000 + id),
                           std::string(kind.name) + "视频" + std::to_string(i),
                           i % 2 ? "作者甲" : "作者乙", "2026-12-0" + std::to_string(i),
                           std::to_string(100 * i), kind.cover, "0" + std::to_string(i) + ":30"});
        }
        pages.SetPage(kind.name, test_support::CardPage(cards));
    }
}

// The channel page's cards (the last kind above): the article API knows none of them.
bool OnlyTheVideoPageKnows(const std::string& id) {
    return id.size() == 19 && id >= "6900000000000010009" && id <= "6900000000000010012";
}

// The feed's items: each answer holds ten of them, four further on than the answer
// before, until the last ten, which it then keeps giving; so a pass brings new videos and
// repeats, and the feed ends with repeats only. Every sixth item has no title.
constexpr int kFeedItems = 24;
constexpr int kFeedAnswerSize = 10;
constexpr int kFeedStep = 4;

std::string FeedArticleId(int item) {
    return "69500000000000" + std::to_string(10000 + item);
}

std::string FeedItemContent(int item, const std::string& apiBase) {
    const std::string id = FeedArticleId(item);
    // One title with a slash and a colon, which the save folder's file names cannot hold.
    const std::string title = item % 6 == 5 ? ""
                              : item == 2   ? "类目/视频:" + std::to_string(item)
                                            : "类目视频" + std::to_string(item);
    return test_support::FeedItemText(id, title, "v0" + id,
                                      apiBase + "/img/feed" + std::to_string(item) + ".jpg");
}

// The authors the filter finds: one listed in five cards, one under both keywords, and
// nicknames that a bare CSV would break (a comma, quotes) or a spreadsheet would run (a
// leading "=" or "-"). One header is drawn late; one count is under the default 粉丝大于.
void AddFilterPages(test_support::AuthorFilterSite& filter) {
    using test_support::UserLink;
    filter.SetSearchPage("王者荣耀", UserLink("3001") + UserLink("3001") + UserLink("3002") +
                                         UserLink("3001") + UserLink("0") + UserLink("3003") +
                                         UserLink("3001") + UserLink("3004") + UserLink("3001"));
    filter.SetSearchPage("吃鸡",
                         UserLink("3002") + UserLink("3005") + UserLink("3005") + UserLink("3006"));
    filter.SetChannelPage("youxi", UserLink("3001") + UserLink("3005"));
    filter.SetChannelPage("yinyue", UserLink("3006"));
    const struct {
        const char* id;
        const char* nickname;
        const char* followers;
        int headerDelayMs;
    } authors[] = {
        {"3001", "王者老张", "1.2万粉丝", 0},   {"3002", "吃鸡, 小王", "3,400粉丝", 1500},
        {"3003", "=1+2", "2.5万粉丝", 0},       {"3004", "引号\"大师\"兄", "856粉丝", 0},
        {"3005", "夜猫-Gamer", "1.1亿粉丝", 0}, {"3006", "-负号开头", "5000粉丝", 0},
    };
    for (const auto& author : authors) {
        filter.SetAuthor(author.id, {author.nickname,
                                     author.followers,
                                     author.headerDelayMs,
                                     {std::string(author.nickname) + "的新视频",
                                      std::string(author.nickname) + "的旧视频"},
                                     "3天前"});
    }
}

// The service listens on fixed ports; the first loopback address where both are free.
std::unique_ptr<test_support::FeedStandIns> StartFeedStandIns(std::string& dedupAddress) {
    for (int last = 1; last <= 9; ++last) {
        auto standIns = std::make_unique<test_support::FeedStandIns>();
        dedupAddress = "127.0.0." + std::to_string(last);
        if (standIns->StartWithFixedServicePorts(dedupAddress)) {
            return standIns;
        }
    }
    return nullptr;
}

struct Arguments {
    std::vector<std::string> positional;
    int publishing = 0;
    // A round over 200 authors with no pause takes about a minute: a day of 480 s gives them
    // eight rounds a day, as a real day gives 1,000 authors at the default pause.
    double daySeconds = 480;
    unsigned long long seed = 1;
};

Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--publishing" && hasValue) {
            arguments.publishing = std::max(0, std::atoi(argv[++i]));
        } else if (argument == "--day-seconds" && hasValue) {
            arguments.daySeconds = std::max(1.0, std::atof(argv[++i]));
        } else if (argument == "--seed" && hasValue) {
            arguments.seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            arguments.positional.push_back(argument);
        }
    }
    return arguments;
}

// The publishing authors, their schedules starting now.
void AddPublishingAuthors(test_support::AuthorSite& site, const Arguments& arguments) {
    test_support::PublishingOptions options;
    options.authors = arguments.publishing;
    options.seed = arguments.seed;
    options.daySeconds = arguments.daySeconds;
    options.start = static_cast<std::int64_t>(std::time(nullptr));
    options.horizonSeconds = kPublishingHours * 3600;
    const auto schedules = test_support::MakePublishingSchedules(options);
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        const long long id = kFirstPublishingAuthor + static_cast<long long>(i);
        test_support::FakeAuthor author{"发布作者" + std::to_string(id), 0};
        author.publishTimes = schedules[i].publishTimes;
        site.SetAuthor(id, std::move(author));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments arguments = ParseArguments(argc, argv);
    const auto positional = [&](std::size_t at) {
        return at < arguments.positional.size() ? arguments.positional[at].c_str() : nullptr;
    };
    const int authors = positional(0) ? std::atoi(positional(0)) : 2;
    const int videos = positional(1) ? std::atoi(positional(1)) : 35;
    // KiB a second on each media connection, so downloads last long enough to be watched;
    // 0: as fast as the machine goes.
    const long mediaRate = positional(2) ? std::atol(positional(2)) : 0;

    test_support::AuthorSite authorSite;
    test_support::AuthorFilterSite filterSite;
    session::testing::SecureTestSite site;
    // Both serve /home/<id>/video/: the filter's authors here, every other id the
    // monitor's video page (its own route for it, added after, is not reached).
    filterSite.AddRoutes(site.Routes(), [&authorSite](const std::string& id) {
        return authorSite.VideoPageOf(std::atoll(id.c_str()));
    });
    authorSite.AddRoutes(site.Routes());
    AddFilterPages(filterSite);
    // The browser opens the site's home first; a bare 404 would show Chromium's error page.
    site.Html("/",
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>stand-in</title>"
              "</head><body><h1>stand-in site</h1><p><a href=\"/pages/search\">search</a> "
              "<a href=\"/pages/keyword\">keyword</a> <a href=\"/pages/channel\">channel"
              "</a></p></body></html>");
    // Today's video pages (ids beginning with 7) first: the card pages' route takes any id.
    test_support::VideoPageSite videoPages;
    videoPages.AddRoutes(site.Routes());
    // What a player-only page's player asks for: served by the site itself, as a page served
    // over HTTPS may load no media over plain HTTP.
    site.Routes().Get(R"(/stream/(\d+))",
                      [](const httplib::Request& request, httplib::Response& response) {
                          response.set_content(MediaBytes(request.matches[1]), "video/mp4");
                      });
    test_support::PageCardSite cardPages;
    AddCardPages(cardPages);
    cardPages.AddRoutes(site.Routes());
    for (int i = 0; i < authors; ++i) {
        authorSite.SetAuthor(101 + i, {"作者" + std::to_string(101 + i), videos, 3});
    }
    for (long long id = kFirstNewerAuthor; id < kFirstNewerAuthor + kNewerAuthors; ++id) {
        test_support::FakeAuthor newer{"今日作者" + std::to_string(id), kNewerVideos};
        newer.newerIds = true;
        authorSite.SetAuthor(id, newer);
    }
    // Authors of a redesigned site, whose pages never ask for their list.
    for (long long id = kFirstRedesignedAuthor; id < kFirstRedesignedAuthor + 3; ++id) {
        test_support::FakeAuthor redesigned{"改版作者" + std::to_string(id), 5};
        redesigned.asksForList = false;
        authorSite.SetAuthor(id, redesigned);
    }
    AddPublishingAuthors(authorSite, arguments);

    test_support::TempDir slowFolder("corvane-stand-in-media");
    test_support::ThrottledServer slowMedia(slowFolder.Path(), mediaRate * 1024);
    if (mediaRate > 0 && !slowMedia.Start()) {
        std::fprintf(stderr, "stand_in_site: no port for the media server\n");
        return 1;
    }
    std::mutex slowMutex;
    test_support::LocalHttpServer api;
    api.Routes().Get("/video/app/article/information/v23/", [&](const httplib::Request& request,
                                                                httplib::Response& response) {
        const std::string id = request.get_param_value("group_id");
        if (OnlyTheVideoPageKnows(id) || id.find_first_not_of("0123456789") != std::string::npos) {
            response.set_content("{\"data\":{}}", "application/json");
            return;
        }
        if (id.starts_with("7")) {
            // As answers have been seen since 2024: a main_url whose Base64 is no address.
            response.set_content(
                "{\"data\":{\"video_play_info\":\"{\\\"video_list\\\":{\\\"video_1\\\":{"
                "\\\"main_url\\\":\\\"" +
                    util::EncodeBase64(std::string("\x8f\x02\xc1\x00\x7f\xee", 6)) + "\\\"}}}\"}}",
                "application/json");
            return;
        }
        std::string address = api.BaseUrl() + "/media/" + id;
        if (mediaRate > 0) {
            std::lock_guard lock(slowMutex);
            const auto file = slowFolder.Path() / id;
            if (!std::filesystem::exists(file)) {
                std::ofstream(file, std::ios::binary) << MediaBytes(id);
            }
            address = slowMedia.Url(id);
        }
        response.set_content(
            "{\"data\":{\"video_play_info\":\"{\\\"video_list\\\":{"
            "\\\"video_1\\\":{\\\"main_url\\\":\\\"" +
                util::EncodeBase64(address) + "\\\"}}}\"}}",
            "application/json");
    });
    api.Routes().Get(R"(/media/(\d+))",
                     [](const httplib::Request& request, httplib::Response& response) {
                         response.set_content(MediaBytes(request.matches[1]), "video/mp4");
                     });
    api.Routes().Get(
        R"(/img/(.*))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(MediaBytes(request.matches[1]).substr(0, 3000), "image/jpeg");
        });
    // Picture and sound apart, real media made once, for the pages that offer only those.
    test_support::TempDir partsFolder("corvane-stand-in-parts");
    test_support::MediaParts parts;
    const bool partsMade = test_support::MakeMediaParts(partsFolder.Path(), 4, parts);
    const std::string picture = partsMade ? ReadWholeFile(parts.video) : std::string();
    const std::string sound = partsMade ? ReadWholeFile(parts.audio) : std::string();
    api.Routes().Get("/parts/picture",
                     [&picture](const httplib::Request&, httplib::Response& response) {
                         response.set_content(picture, "video/mp4");
                     });
    api.Routes().Get("/parts/sound",
                     [&sound](const httplib::Request&, httplib::Response& response) {
                         response.set_content(sound, "audio/mp4");
                     });
    if (!site.Start() || !api.Start()) {
        std::fprintf(stderr, "stand_in_site: no port could be bound\n");
        return 1;
    }
    for (long long author = kFirstNewerAuthor; author < kFirstNewerAuthor + kNewerAuthors;
         ++author) {
        for (int video = 0; video < kNewerVideos; ++video) {
            const std::string id = test_support::AuthorSite::NewerGroupId(author, video);
            const test_support::VideoPageForm form = kNewerForms[video];
            test_support::VideoPageSpec spec{form, api.BaseUrl() + "/media/" + id, ""};
            if (form == test_support::VideoPageForm::kSeparateStreams) {
                spec = {form, api.BaseUrl() + "/parts/picture", api.BaseUrl() + "/parts/sound"};
            } else if (form == test_support::VideoPageForm::kPlayerOnly) {
                spec.video = site.Url("/stream/" + id);
            }
            videoPages.SetPage(id, spec);
        }
    }
    cardPages.SetMediaBase(api.BaseUrl());
    std::string dedupAddress;
    std::unique_ptr<test_support::FeedStandIns> feed = StartFeedStandIns(dedupAddress);
    if (!feed) {
        std::fprintf(stderr,
                     "stand_in_site: ports 8899 and 9000 (the de-duplication service) are taken "
                     "on 127.0.0.1 to 127.0.0.9\n");
        return 1;
    }
    std::mutex outputMutex;
    int feedAnswers = 0;
    feed->SetAnswerSource([&](const std::string& category) {
        const int first = std::min(feedAnswers * kFeedStep, kFeedItems - kFeedAnswerSize);
        ++feedAnswers;
        std::vector<std::string> contents;
        for (int item = first; item < first + kFeedAnswerSize; ++item) {
            contents.push_back(FeedItemContent(item, api.BaseUrl()));
        }
        std::lock_guard lock(outputMutex);
        std::printf("feed: answer %d (category %s), items %d to %d\n", feedAnswers,
                    category.c_str(), first, first + kFeedAnswerSize - 1);
        std::fflush(stdout);
        return test_support::FeedAnswer(contents);
    });
    feed->SetReportListener([&](int port, const std::string& body, bool validSign) {
        const std::size_t id = body.find("\"id\":");
        std::lock_guard lock(outputMutex);
        std::printf("dedup: port %d, %s, sign %s\n", port,
                    id == std::string::npos ? "a record" : body.substr(id, 24).c_str(),
                    validSign ? "right" : "WRONG");
        std::fflush(stdout);
    });
    form::AppConfig feedConfig;
    feed->Configure(feedConfig);
    const form::AppConfig config = site.Config();
    std::printf(
        "[hosts]\nSiteHost=%s\nSiteDomain=%s\nHaokanHost=%s\nArticleApiHost=127.0.0.1:%d\n"
        "FeedApiHost=%s\nDedupHost=%s\n",
        config.hosts.siteHost.c_str(), config.hosts.siteDomain.c_str(),
        config.hosts.haokanHost.c_str(), api.Port(), feedConfig.hosts.feedApiHost.c_str(),
        feedConfig.hosts.dedupHost.c_str());
    // The article API wants a session cookie; the stand-in takes any.
    std::printf("[secrets]\nSigningSalt=%s\nTtreqToken=stand-in\n",
                feedConfig.secrets.signingSalt.c_str());
    std::printf("[browser]\nExtraArgs=%s\n", config.browser.extraArgs.front().c_str());
    // The downloader fetches what a player asked the site for, so it must trust the site too.
    std::printf("[tls]\nCaBundle=%s\n", config.caBundle.c_str());
    if (arguments.publishing > 0) {
        // The order by posting rate then reckons in the stand-in's faster days.
        std::printf("[monitor]\nDaySeconds=%lld\n",
                    std::max(1LL, std::llround(arguments.daySeconds)));
    }
    std::printf("\nAuthor list (one per line):\n");
    for (int i = 0; i < authors; ++i) {
        std::printf("%d\n", 101 + i);
    }
    for (long long id = kFirstNewerAuthor; id < kFirstNewerAuthor + kNewerAuthors; ++id) {
        std::printf("%lld\n", id);
    }
    for (int i = 0; i < arguments.publishing; ++i) {
        std::printf("%lld\n", kFirstPublishingAuthor + i);
    }
    std::printf(
        "Authors %lld to %lld are of today's site: ids beginning with 7, no usable address from "
        "the article API, and video pages in each newer form (the state as a script element, a "
        "series episode, picture and sound apart%s, a player whose request alone gives its "
        "address, and the older form).\n",
        kFirstNewerAuthor, kFirstNewerAuthor + kNewerAuthors - 1,
        partsMade ? "" : " — NOT SERVED: ffmpeg could not make the parts");
    std::printf(
        "Authors %lld to %lld have redesigned pages that never ask for their list: three in a "
        "row make the monitor say 网站可能已改版.\n",
        kFirstRedesignedAuthor, kFirstRedesignedAuthor + 2);
    if (arguments.publishing > 0) {
        std::printf(
            "Authors %lld to %lld publish over time (a day lasts %g s, seed %llu): most about "
            "once a week, the busiest several times a day, a few stop or begin partway; each "
            "has some videos out already. Every listed video carries its publish_time.\n",
            kFirstPublishingAuthor, kFirstPublishingAuthor + arguments.publishing - 1,
            arguments.daySeconds, arguments.seed);
    }
    const std::string pages = "https://" + config.hosts.siteHost + "/pages/";
    std::printf("\nSearch page (open it in the browser, then 下载此搜索页): %ssearch\n",
                pages.c_str());
    std::printf("Keyword page (编辑框_关键词页面): %skeyword\n", pages.c_str());
    std::printf("Channel page (编辑框_分类url): %schannel\n", pages.c_str());
    std::printf(
        "  its videos have no play address in the article API: with the browser started they "
        "download through their video pages (the log says 播放地址改由视频页读得), without it "
        "they fail.\n");
    std::printf(
        "\n批量类目下载（推荐）: any category, 开始采集; %d videos arrive over %d passes, "
        "then repeats only; every item is reported below. Then 开始下载.\n",
        kFeedItems - kFeedItems / 6,
        (kFeedItems - kFeedAnswerSize + kFeedStep - 1) / kFeedStep + 1);
    std::printf(
        "作者筛选器 (browser started first): keywords 王者荣耀 and 吃鸡 (the defaults), "
        "关键词搜索; 6 authors, 3002 under both. Category mode: "
        "https://%s/channel/youxi/ and https://%s/channel/yinyue/\n\n",
        config.hosts.siteHost.c_str(), config.hosts.siteHost.c_str());
    std::fflush(stdout);

    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    while (!g_stop) {
        ::pause();
    }
    return 0;
}
