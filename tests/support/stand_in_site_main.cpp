// The site's stand-ins on loopback, for trying the program by hand as a user would: the
// author pages and their list APIs, a search, a keyword and a channel page with their video
// pages, all over HTTPS (trusted by Chromium through an extra switch), the
// article-information API and the media files over plain HTTP. Prints the
// data/config.ini lines that point the program at them, then serves until interrupted.
//   build/tests/stand_in_site [authors=2] [videos per author=35]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tests/support/author_site.h"
#include "tests/support/local_http_server.h"
#include "tests/support/page_card_site.h"
#include "tests/support/session_test_support.h"
#include "util/base64.h"

namespace {

using namespace corvane;

volatile std::sig_atomic_t g_stop = 0;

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

}  // namespace

int main(int argc, char** argv) {
    const int authors = argc > 1 ? std::atoi(argv[1]) : 2;
    const int videos = argc > 2 ? std::atoi(argv[2]) : 35;

    test_support::AuthorSite authorSite;
    session::testing::SecureTestSite site;
    authorSite.AddRoutes(site.Routes());
    test_support::PageCardSite cardPages;
    AddCardPages(cardPages);
    cardPages.AddRoutes(site.Routes());
    for (int i = 0; i < authors; ++i) {
        authorSite.SetAuthor(101 + i, {"作者" + std::to_string(101 + i), videos, 3});
    }

    test_support::LocalHttpServer api;
    api.Routes().Get("/video/app/article/information/v23/", [&api](const httplib::Request& request,
                                                                   httplib::Response& response) {
        const std::string address = api.BaseUrl() + "/media/" + request.get_param_value("group_id");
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
    if (!site.Start() || !api.Start()) {
        std::fprintf(stderr, "stand_in_site: no port could be bound\n");
        return 1;
    }
    const form::AppConfig config = site.Config();
    std::printf("[hosts]\nSiteHost=%s\nSiteDomain=%s\nArticleApiHost=127.0.0.1:%d\n",
                config.hosts.siteHost.c_str(), config.hosts.siteDomain.c_str(), api.Port());
    // The article API wants a session cookie; the stand-in takes any.
    std::printf("[secrets]\nTtreqToken=stand-in\n");
    std::printf("[browser]\nExtraArgs=%s\n", config.browser.extraArgs.front().c_str());
    std::printf("\nAuthor list (one per line):\n");
    for (int i = 0; i < authors; ++i) {
        std::printf("%d\n", 101 + i);
    }
    const std::string pages = "https://" + config.hosts.siteHost + "/pages/";
    std::printf("\nSearch page (open it in the browser, then 下载此搜索页): %ssearch\n",
                pages.c_str());
    std::printf("Keyword page (编辑框_关键词页面): %skeyword\n", pages.c_str());
    std::printf("Channel page (编辑框_分类url): %schannel\n", pages.c_str());
    std::fflush(stdout);

    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    while (!g_stop) {
        ::pause();
    }
    return 0;
}
