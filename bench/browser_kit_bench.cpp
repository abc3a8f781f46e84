// The browser kit against a real headless Chromium and a local server on 127.0.0.1:
//   GetHtml1MB      one form_get_html of a 1 MB page (pipe, JSON and the script's copy)
//   DomCount        one form_dom_count over 10,000 elements
//   KitShare1MB     the kit's own share of a 1 MB answer: a stand-in browser on real
//                   pipes answers at once, so what remains is writing, reading, parsing
//                   and handing the answer over
//   LoadPlain       loading a page whose script reads an author video list of 30 items
//   LoadIntercepted the same load with the list paused, read (form_get_response) and
//                   fulfilled with its own body by a handler, as the author monitor does
// Run: build/bench/browser_kit_bench [--benchmark_repetitions=5]
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <httplib.h>

#include "browser/browser_kit.h"
#include "browser/detail/cdp_connection.h"
#include "browser/detail/message_splitter.h"
#include "util/base64.h"

namespace {

using namespace corvane::browser;
using namespace std::chrono_literals;

// Set in main once the first page is reported and before the benchmarks start; the benchmarks then
// just read it.
SessionId g_session = 0;
// Scheme, host and port without a trailing slash, so the paths joined to it begin with one.
std::string g_base;

// Grows the page until it reaches 1 MiB rather than to a fixed number of cards. A card takes 97 to
// 101 bytes depending on the digits of i, so the loop stops at about 10,500 cards. BM_GetHtml1MB
// relies on that minimum size.
std::string BigPage() {
    std::string html = "<!DOCTYPE html><html><head><title>big</title></head><body>";
    for (int i = 0; html.size() < 1024 * 1024; ++i) {
        html += "<div class=\"card\"><a href=\"/video/" + std::to_string(7000000000 + i) +
                "/\">title of video number " + std::to_string(i) + " with some words</a></div>\n";
    }
    return html + "</body></html>";
}

// Builds the answer the list page parses. The count of 30 is tied to the "30" that LoadList looks
// for, so change both together. The ids are not padded: item 1 gets group_id 710000000000001 and
// item 30 gets 7100000000000030.
std::string VideoList() {
    std::string json = R"({"data":{"videoList":[)";
    for (int i = 1; i <= 30; ++i) {
        const auto n = std::to_string(i);
        if (i > 1) {
            json += ",";
        }
        json += R"({"media_name":"作者","title":"视频标题 )" + n +
                R"(","group_id":"71000000000000)" + n + R"(","video_id":"v0200f)" + n +
                R"(","large_image_list":[{"url":"https://p3.example/img/)" + n +
                R"(.jpg","width":640,"height":360}],"video_duration":123.5,"abstract":")" +
                std::string(400, 'x') + R"("})";
    }
    return json + "]}}";
}

// The list is read by a synchronous request in the page's script, so the page's load
// event marks the moment the list has arrived (intercepted or not).
const char* kListPage =
    "<!DOCTYPE html><html><body><div id=\"out\"></div><script>"
    "const r = new XMLHttpRequest();"
    "r.open('GET', '/api/videov2/author/new_video_list?to_user_id=1', false); r.send();"
    "out.textContent = String(JSON.parse(r.responseText).data.videoList.length);"
    "</script></body></html>";

// Navigates and waits for the load event; a refused navigation skips the wait. A failure is
// recorded in the state, not returned, so a caller that loads before its timing loop then runs no
// iterations.
void Load(benchmark::State& state, const std::string& path) {
    if (!form_forward_url(g_session, g_base + path) || !form_page_wait_loaded(g_session, "", 30s)) {
        state.SkipWithError("page did not load");
    }
}

void BM_GetHtml1MB(benchmark::State& state) {
    Load(state, "/big");
    std::size_t size = 0;
    for (auto _ : state) {
        size = form_get_html(g_session).size();
        benchmark::DoNotOptimize(size);
    }
    // A truncated or wrong page would look like a very fast fetch, so the last size read is
    // checked against the minimum BigPage guarantees.
    if (size < 1024 * 1024) {
        state.SkipWithError("short HTML");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_DomCount(benchmark::State& state) {
    Load(state, "/big");
    int count = 0;
    for (auto _ : state) {
        count = form_dom_count(g_session, "div.card > a");
        benchmark::DoNotOptimize(count);
    }
    // Reported beside the time so that a selector matching nothing shows up as 0 instead of
    // passing for a quick count.
    state.counters["matches"] = count;
}

// Two pipes join the connection to a thread playing the browser: commands go one way, replies the
// other. The connection takes over one end of each pipe, and the thread keeps using the other two
// by reference, so the pairs must outlive it.
void BM_KitShare1MB(benchmark::State& state) {
    using namespace corvane::browser::detail;
    using corvane::platform::MakePipe;
    using corvane::platform::PipePair;
    PipePair commands;
    PipePair replies;
    MakePipe(commands);
    MakePipe(replies);
    // JSON text of a 1 MB string with escaped quotes, as markup has them.
    std::string value;
    // Each turn adds 64 bytes of JSON text that parse to 63 characters, the backslash being
    // dropped. After 16,384 turns the text is exactly 1 MiB and the parsed string 1,032,192
    // characters, which is the size the throughput is reckoned from.
    while (value.size() < 1024 * 1024) {
        value.append(62, 'x');
        value.append("\\\"");
    }
    const std::string tail = R"(,"result":{"result":{"type":"string","value":")" + value + "\"}}}";
    // Answers every command with the same large string.
    std::thread browser([&] {
        // Lives outside the read loop because a read of up to 4096 bytes can end in the middle of
        // a command.
        MessageSplitter splitter;
        char buffer[4096];
        for (;;) {
            const auto got = ::read(commands.read.Get(), buffer, sizeof buffer);
            // Zero means the writing end was closed, which is how this thread normally ends; a
            // negative result is a read error.
            if (got <= 0) {
                return;
            }
            for (const auto& text :
                 splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(got)))) {
                // The prefix {"id": is six characters long, so {"id":12,"method"... has its comma
                // at 8 and yields "12". This needs the id to be the first field, with another one
                // after it.
                const auto id = text.substr(6, text.find(',') - 6);  // {"id":N,...
                // The reply must carry the command's own id to be matched to its call. Messages on
                // the pipe end in a NUL, added as a one-character string because a "\0" literal
                // would append nothing.
                const std::string answer = "{\"id\":" + id + tail + std::string(1, '\0');
                std::string_view rest = answer;
                while (!rest.empty()) {
                    // The answer is far larger than a pipe usually holds, so one write may take
                    // just part of it; the loop sends the remainder as the connection drains the
                    // other end.
                    const auto written = ::write(replies.write.Get(), rest.data(), rest.size());
                    if (written <= 0) {
                        return;
                    }
                    rest.remove_prefix(static_cast<std::size_t>(written));
                }
            }
        }
    });
    {
        CdpConnection connection(std::move(commands.write), std::move(replies.read));
        connection.Start({}, {});
        std::size_t size = 0;
        for (auto _ : state) {
            const auto reply = connection.Call("Runtime.evaluate", {}, "S", 10s);
            size = reply.Result()["result"]["value"].GetStringLength();
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    }
    // The inner scope has to end first: the connection owns the commands' writing end, and the
    // thread leaves its read loop once that is closed. Joining while the connection still lived
    // would wait forever.
    browser.join();
}

void LoadList(benchmark::State& state) {
    for (auto _ : state) {
        Load(state, "/list");
    }
    // The page's script writes the number of items it parsed into #out, so this shows that the
    // last load really received the list.
    if (form_dom_gettext(g_session, "#out", 1) != "30") {
        state.SkipWithError("list not shown");
    }
}

void BM_LoadPlain(benchmark::State& state) {
    LoadList(state);
}

void BM_LoadIntercepted(benchmark::State& state) {
    const std::string pattern = g_base + "/api/videov2/author/new_video_list?to_user_id=?*";
    form_add_intercept_resource(pattern, "Response");
    // Runs for a paused request while the page's synchronous read waits, so the time spent here is
    // part of the measured load.
    form_reg_intercept_request(g_session, [](SessionId session, const std::string& event) {
        const auto start = event.find("\"requestId\":\"");
        if (start == std::string::npos) {
            return;
        }
        // 13 is the length of the searched text "requestId":" with its quotes, so the id starts
        // right after it and runs to the next quote.
        const auto from = start + 13;
        const auto requestId = event.substr(from, event.find('"', from) - from);
        // If decoding fails the body is empty; the page's JSON.parse then throws, #out stays blank
        // and LoadList reports the error.
        const auto body =
            corvane::util::DecodeBase64(form_get_response(session, requestId)).value_or("");
        form_fulfill_request(session, requestId, 200, {}, body, "Success");
        form_continue_request(session, requestId);
    });
    LoadList(state);
    // The library may call this function several times while choosing an iteration count, so each
    // call undoes its own handler and pattern, leaving plain loads unaffected.
    form_reg_intercept_request(g_session, {});
    form_del_intercept_resource(pattern, "Response");
}

// The work happens in the browser's processes: wall-clock time is what a caller waits.
BENCHMARK(BM_GetHtml1MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DomCount)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KitShare1MB)->Unit(benchmark::kMillisecond)->UseRealTime();
// Measures for at least three seconds, so that the mean of these whole page loads rests on more of
// them.
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_LoadIntercepted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    httplib::Server server;
    const auto big = BigPage();
    const auto list = VideoList();
    server.Get("/big", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(big, "text/html; charset=utf-8");
    });
    server.Get("/list", [](const httplib::Request&, httplib::Response& response) {
        // Keeps the browser from answering a repeated load out of its cache, which would leave the
        // server out of the measurement.
        response.set_header("Cache-Control", "no-store");
        response.set_content(kListPage, "text/html; charset=utf-8");
    });
    server.Get("/api/videov2/author/new_video_list",
               [&](const httplib::Request&, httplib::Response& response) {
                   response.set_header("Cache-Control", "no-store");
                   response.set_content(list, "application/json; charset=utf-8");
               });
    // The system picks a free port, bound before the listener thread starts, so g_base can be
    // built from the real number.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    g_base = "http://127.0.0.1:" + std::to_string(port);

    const auto profile = std::filesystem::temp_directory_path() /
                         ("corvane-bench-profile-" + std::to_string(::getpid()));
    std::promise<SessionId> ready;
    auto readyFuture = ready.get_future();
    // A promise can be fulfilled once; a second set_value would throw, so later first-page marks
    // are ignored.
    bool reported = false;
    // Registered before the browser starts, so the callback is in place when its first page is
    // reported.
    form_global_init(
        "",
        [&](SessionId session, BrowserId, std::int32_t mark) {
            if (mark == static_cast<std::int32_t>(SessionMark::kFirstPage) && !reported) {
                reported = true;
                ready.set_value(session);
            }
        },
        {});
    BrowserStartOptions options;
    options.profileFolder = profile.string();
    options.headless = true;
    const auto start = form_browser_start("", options);
    int rc = 1;
    if (!start.Ok()) {
        std::fprintf(stderr, "browser start failed: %s\n", start.error.c_str());
    } else if (readyFuture.wait_for(30s) != std::future_status::ready) {
        std::fprintf(stderr, "browser never got ready\n");
    } else {
        g_session = readyFuture.get();
        benchmark::RunSpecifiedBenchmarks();
        rc = 0;
    }
    // Also reached when the start failed. The browser goes first, since it uses both the server
    // and the profile folder; stopping the server then lets the listener return, so the join can
    // finish.
    form_close_browsers();
    server.stop();
    listener.join();
    std::filesystem::remove_all(profile);
    benchmark::Shutdown();
    return rc;
}
