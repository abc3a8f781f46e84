// The browser session, started embedded as 按钮3 starts it, against a real headless
// Chromium and a local server on 127.0.0.1:
//   AddressPoll      what the address watcher does each second: the active page and its
//                    address, through the session
//   ClickRoundTrip   a click sent the way the embedded view sends it (press and release,
//                    queued to the input thread) until the page has counted it
//   PictureDecode    decoding one 1000x600 screencast picture into a QImage, the view's
//                    share of every frame off the GUI thread
//   PicturesPerSecond pictures delivered to the view's handler while the page animates
// Run: build/bench/browser_session_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>
#include <QGuiApplication>
#include <QImage>

#include "session/browser_session.h"
#include "tests/support/recording_ui_services.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;

// Set by main before the benchmarks run. It points at a local of main and owns nothing, so it must
// not be used once the session's scope has ended.
session::BrowserSession* g_session = nullptr;
std::string g_base;
// Raised by the frame handler and read by the waiting and measuring code without the mutex, hence
// atomic; g_pictureMutex guards only g_lastPicture.
std::atomic<int> g_pictures{0};
std::mutex g_pictureMutex;
std::string g_lastPicture;

// The button covers the whole window, so a click at 300,200 hits it. The count in #n starts at 0
// on each load.
constexpr const char* kClickPage =
    "<!DOCTYPE html><html><body style=\"margin:0\"><button id=\"b\" "
    "style=\"position:fixed;inset:0;width:100%;height:100%\" "
    "onclick=\"n.textContent = String(Number(n.textContent) + 1)\">"
    "<span id=\"n\">0</span></button></body></html>";

// The endless animation keeps the page changing, so there is always something new to send; the
// paragraph holds the word BM_PicturesPerSecond waits for.
constexpr const char* kAnimatedPage =
    "<!DOCTYPE html><html><head><style>@keyframes m { from { left: 0 } to { left: 80% } }"
    "#box { position: fixed; top: 40%; width: 20%; height: 20%; background: #36c;"
    "animation: m 1s linear infinite alternate }</style></head>"
    "<body style=\"margin:0;background:linear-gradient(#fff,#ddd)\"><div id=\"box\"></div>"
    "<p>pictures for the embedded view</p></body></html>";

// The condition is tested before the clock, so it runs at least once even with a zero bound. The 1
// ms sleep between tests can add about that much to a measured round trip, and a slow condition
// can overrun the bound.
bool WaitFor(const auto& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void BM_AddressPoll(benchmark::State& state) {
    g_session->Navigate(g_base + "/click");
    g_session->WaitLoaded("button");
    for (auto _ : state) {
        browser::form_get_active_session_id(g_session->Browser());
        benchmark::DoNotOptimize(g_session->PageAddress());
    }
}

// The library may call this several times with different iteration counts. Each call loads the
// page anew, which puts its count back to 0 in step with clicks: the third click of a call must
// read "3".
void BM_ClickRoundTrip(benchmark::State& state) {
    g_session->Navigate(g_base + "/click");
    g_session->WaitLoaded("button");
    int clicks = 0;
    for (auto _ : state) {
        browser::MouseInput input;
        input.x = 300;
        input.y = 200;
        input.button = browser::MouseButton::kLeft;
        input.clickCount = 1;
        input.action = browser::MouseAction::kPress;
        g_session->SendMouse(input);
        input.action = browser::MouseAction::kRelease;
        g_session->SendMouse(input);
        ++clicks;
        const std::string expected = std::to_string(clicks);
        if (!WaitFor([&] { return g_session->ElementText("#n", 1) == expected; }, 10s)) {
            state.SkipWithError("the page did not count the click");
            // SkipWithError only marks the run as failed, so the loop has to be left by hand.
            break;
        }
    }
}

void BM_PictureDecode(benchmark::State& state) {
    std::string picture;
    {
        // With its own copy the benchmark decodes outside the lock, while the handler may go on
        // replacing g_lastPicture.
        std::lock_guard lock(g_pictureMutex);
        picture = g_lastPicture;
    }
    if (picture.empty()) {
        state.SkipWithError("no picture arrived");
        return;
    }
    for (auto _ : state) {
        QImage image = QImage::fromData(reinterpret_cast<const uchar*>(picture.data()),
                                        static_cast<int>(picture.size()), "JPEG");
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["jpeg_kB"] = static_cast<double>(picture.size()) / 1024.0;
}

void BM_PicturesPerSecond(benchmark::State& state) {
    g_session->Navigate(g_base + "/animated");
    g_session->WaitLoaded("pictures");
    // Pictures that arrive during this pause, right after the page change, stay out of the count.
    std::this_thread::sleep_for(500ms);
    int total = 0;
    for (auto _ : state) {
        // The counter runs on across all benchmarks, so each iteration takes the difference over
        // its own second.
        const int before = g_pictures.load();
        std::this_thread::sleep_for(1s);
        total += g_pictures.load() - before;
    }
    // kIsRate divides the total by the measured time, which UseRealTime makes wall time; the CPU
    // time of a sleeping thread would be close to zero and inflate the rate. 90 pictures in three
    // iterations of one second give about 30.
    state.counters["pictures_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AddressPoll)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ClickRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PictureDecode)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PicturesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Takes the benchmark flags out of argv before Qt reads what is left.
    benchmark::Initialize(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication qt(argc, argv);  // image format plug-ins, as in the program

    httplib::Server server;
    server.Get("/click", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kClickPage, "text/html");
    });
    server.Get("/animated", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kAnimatedPage, "text/html");
    });
    // Binding comes before the listener thread starts, so the port is known for g_base and the
    // configuration, and early connections wait in the socket's queue.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    g_base = "http://127.0.0.1:" + std::to_string(port);

    const auto runFolder = std::filesystem::temp_directory_path() /
                           ("corvane-session-bench-" + std::to_string(::getpid()));
    form::AppConfig config;
    config.hosts.siteHost = "127.0.0.1:" + std::to_string(port);
    form::RecordingUiServices ui;
    // Stays 1 unless the benchmarks were run, so a browser that fails to start fails the program.
    int rc = 1;
    {
        // This scope destroys the session and the context before the server stops and their run
        // folder is deleted.
        form::AppContext context(runFolder, config, ui);
        session::BrowserSession session(context);
        g_session = &session;
        session.Initialise();
        // Set before StartBrowser, because the start-up wait below needs g_pictures to rise and
        // BM_PictureDecode needs a stored picture.
        session.SetFrameHandler([](const browser::ScreencastFrame& frame) {
            ++g_pictures;
            std::lock_guard lock(g_pictureMutex);
            g_lastPicture = frame.jpeg;
        });
        session.SetViewSize(1000, 600);
        context.Form().SetChecked("选择框_嵌入软件", true);
        if (session.StartBrowser() == 0) {
            std::fprintf(stderr, "browser start failed: %s\n",
                         context.Form().Text("标签_浏览器提示").c_str());
        } else if (!WaitFor([&] { return session.CurrentSession() != 0 && g_pictures > 0; }, 30s)) {
            std::fprintf(stderr, "the embedded browser showed nothing\n");
        } else {
            benchmark::RunSpecifiedBenchmarks();
            rc = 0;
        }
        session.SetFrameHandler(nullptr);
        browser::form_close_browsers();
    }
    // Makes listen_after_bind return; without it the join would wait for ever.
    server.stop();
    listener.join();
    std::filesystem::remove_all(runFolder);
    benchmark::Shutdown();
    return rc;
}
