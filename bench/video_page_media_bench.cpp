// Time to a video's media address through its page, against loading the same page bare, in
// the same run: real headless Chromium, local HTTPS site on 127.0.0.1, the reader with the
// program's own bounds but its pause between looks at 50 ms (the program looks once a
// second; the pause only spaces the looks, it is no work).
//   bare_ms    Navigate to a video page and wait until the browser shows it loaded
//   state_ms   VideoPageMediaReader::Read on a page whose state (a script element's JSON
//              text) lists the renditions
//   player_ms  the same on a page whose player alone knows the address: its first request
//              for media, caught and failed
// Each round visits fresh pages of each kind (no cache helps), in turn; medians and the
// ratios to bare_ms are printed at the end.
// Run: build/bench/video_page_media_bench [rounds=15]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_kit.h"
#include "tasks/video_page_media.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/session_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_page_site.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string VideoId(int round, int kind) {
    return std::to_string(7900000000000000000LL + round * 10LL + kind);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    test_support::VideoPageSite pages;
    session::testing::SecureTestSite site;
    site.Html("/", "<!DOCTYPE html><html><body>home</body></html>");
    site.Routes().Get(R"(/stream/(\d+))", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(64 * 1024, 'v'), "video/mp4");
    });
    pages.AddRoutes(site.Routes());
    if (!site.Start()) {
        std::fprintf(stderr, "the local site did not start\n");
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        pages.SetPage(VideoId(round, 0),
                      {test_support::VideoPageForm::kScriptElement, site.Url("/media/bare"), ""});
        pages.SetPage(VideoId(round, 1),
                      {test_support::VideoPageForm::kScriptElement, site.Url("/media/state"), ""});
        pages.SetPage(VideoId(round, 2), {test_support::VideoPageForm::kPlayerOnly,
                                          site.Url("/stream/" + VideoId(round, 2)), ""});
    }
    test_support::TempDir runFolder("corvane-video-page-bench");
    form::RecordingUiServices ui;
    form::AppContext context(runFolder.Path(), site.Config(), ui);
    session::BrowserSession session(context);
    context.Form().SetChecked("选择框_无界面", true);
    if (!session.Initialise() || session.StartBrowser() == 0) {
        std::fprintf(stderr, "the browser did not start: %s\n",
                     context.Form().Text("标签_浏览器提示").c_str());
        return 1;
    }
    const auto deadline = Clock::now() + 30s;
    while (session.CurrentSession() == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    tasks::VideoPageTimings timings;
    timings.addressRetry = 50ms;
    timings.readPause = 50ms;
    timings.stateReads = 400;  // the same 20 s the program allows
    tasks::VideoPageMediaReader reader(context, session, timings);

    std::vector<double> bare, state, player;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string target = site.Url("/" + VideoId(round, 0));
        auto start = Clock::now();
        session.Navigate(target);
        while (!(session.PageAddress() == target && session.IsLoaded()) &&
               Clock::now() - start < 20s) {
            std::this_thread::sleep_for(1ms);
        }
        bare.push_back(Milliseconds(Clock::now() - start));

        start = Clock::now();
        const tasks::PageMedia byState = reader.Read(VideoId(round, 1));
        state.push_back(Milliseconds(Clock::now() - start));
        start = Clock::now();
        const tasks::PageMedia byPlayer = reader.Read(VideoId(round, 2));
        player.push_back(Milliseconds(Clock::now() - start));
        if (byState.way != tasks::PageMedia::Way::kPageState ||
            byPlayer.way != tasks::PageMedia::Way::kPlayerRequest) {
            ++failures;
        }
        std::printf("round %2d  bare %7.1f ms  state %7.1f ms  player %7.1f ms\n", round + 1,
                    bare.back(), state.back(), player.back());
    }
    browser::form_close_browsers();
    const double bareMedian = Median(bare);
    std::printf(
        "\nmedian of %d rounds: bare_ms %.1f  state_ms %.1f (x%.2f)  player_ms %.1f (x%.2f)\n",
        rounds, bareMedian, Median(state), Median(state) / bareMedian, Median(player),
        Median(player) / bareMedian);
    if (failures > 0) {
        std::printf("%d rounds did not find the address the expected way\n", failures);
        return 1;
    }
    return 0;
}
