// A video whose picture and sound come apart, through the download engine: the download of
// its two parts against their join into one file.
//
// A minute of 720p picture (H.264) and its sound (AAC) are made once with FFmpeg and served
// from a local media host (every connection capped at --rate-mib MiB/s, 0: no cap); a local
// article API answers with only dynamic_video. Each round runs one row through 按钮_下载 in
// a fresh program folder and reads the row's 进度 cell as it changes: the download lasts
// until it reads "合并音视频中", the join from then until the row reads "完成" (FFmpeg's
// copy of both streams, ffprobe's check, the parts removed and the file moved). The medians
// and the join's share are printed. Files go below /tmp and are removed again.
//
//   stream_join_bench [--rounds R] [--seconds S] [--rate-mib C]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <signal.h>

#include "form/app_context.h"
#include "form/form_observer.h"
#include "net/curl_global.h"
#include "tasks/download_engine.h"
#include "tasks/downloader_process.h"
#include "tasks/stream_join.h"
#include "tasks/task_store.h"
#include "tests/support/local_http_server.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throttled_server.h"
#include "util/base64.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

// Times the engine's two phases by watching the cells of the form rather than the engine itself.
// main makes the media files, starts the two local servers and gives each round a folder of its
// own, where RunRound builds a whole program context and clicks the download button. RowWatch,
// registered as an observer of the form, stamps the moments the row's cells change, and RunRound
// turns the stamps into a RoundResult once the engine is idle. The order in main matters: the
// media host must be up before the API's answer is built, because that answer carries the host's
// URLs.
struct Options {
    int rounds = 5;
    int seconds = 60;
    double rateMiB = 0;
};

// Runs one of FFmpeg's programs in `folder`; its output lines, or nothing when it failed.
std::optional<std::vector<std::string>> RunFfmpegTool(const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      const std::filesystem::path& folder) {
    const std::filesystem::path path = tasks::FindProgram(program, tasks::ProgramSearchPath());
    if (path.empty()) {
        std::fprintf(stderr, "%s not found\n", program.c_str());
        return std::nullopt;
    }
    // Declared before the process and so destroyed after it: the output handler keeps a reference
    // to this vector.
    std::vector<std::string> lines;
    tasks::DownloaderProcess process;
    process.SetOutputLineHandler([&lines](std::string_view line) { lines.emplace_back(line); });
    std::string problem;
    // Wait is reached only when Start succeeded. The message prefers the text left in problem and
    // falls back on the process's last error line when there is none.
    if (!process.Start(path, arguments, folder, problem) || !process.Wait().Succeeded()) {
        std::fprintf(stderr, "%s failed: %s\n", program.c_str(),
                     problem.empty() ? process.LastErrorLine().c_str() : problem.c_str());
        return std::nullopt;
    }
    // A tool that prints nothing still gives an optional with a value, an empty vector, so
    // MakeParts can test the result as success or failure.
    return lines;
}

// The picture at about the bit rate of the site's 720p streams, the sound at 128 kb/s.
bool MakeParts(const std::filesystem::path& folder, int seconds) {
    const std::string duration = std::to_string(seconds);
    // Both inputs are generated by lavfi sources and cut by the same -t, so the two parts cover
    // the same length and need no input file. The sound is not attempted when the picture failed.
    return RunFfmpegTool(
               "ffmpeg",
               {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                "testsrc2=size=1280x720:rate=25", "-t", duration, "-c:v", "libx264", "-preset",
                "veryfast", "-b:v", "1500k", "-pix_fmt", "yuv420p", "-an", "picture.mp4"},
               folder) &&
           RunFfmpegTool("ffmpeg",
                         {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=44100", "-t", duration, "-c:a", "aac",
                          "-b:a", "128k", "-vn", "sound.m4a"},
                         folder);
}

// When the first row's 进度 cell first read "合并音视频中", and its status a final word.
class RowWatch : public form::FormObserver {
public:
    // The form holds this object's address from here until the destructor, which is why copying is
    // deleted and why the form must outlive the watch.
    explicit RowWatch(form::FormModel& form) : form_(form) { form_.AddObserver(this); }
    ~RowWatch() override { form_.RemoveObserver(this); }
    RowWatch(const RowWatch&) = delete;
    RowWatch& operator=(const RowWatch&) = delete;

    // Stamps the row's progress (column 10) and status (column 5). The thread that runs the round
    // sleeps in WaitForEnd meanwhile, so what is stored here is shared under mutex_.
    void CellChanged(std::size_t list, std::size_t row, std::size_t column) override {
        if (list != form::ControlName("超级列表框1").Index() || row != 0) {
            return;
        }
        // Read before the lock is taken, so the form is not called with mutex_ held.
        const std::string text = form_.CellAt(list, row, column);
        std::lock_guard lock(mutex_);
        // Only the first such text counts: once joinStarted_ is set, a repeated write of the cell
        // cannot move it and shorten the measured join.
        if (column == 10 && text == "合并音视频中" && !joinStarted_) {
            joinStarted_ = Clock::now();
        } else if (column == 5 && (text == "完成" || text == "失败")) {
            // A failure ends the wait just as a success does; RunRound tells them apart by the
            // status text.
            ended_ = Clock::now();
            status_ = text;
            changed_.notify_all();
        }
    }
    // The final status, once the row has one.
    std::string WaitForEnd() {
        std::unique_lock lock(mutex_);
        // The predicate covers a row that ended before the wait began. There is no timeout, so a
        // row that reaches neither final word keeps the round waiting.
        changed_.wait(lock, [this] { return ended_.has_value(); });
        return status_;
    }
    std::optional<Clock::time_point> JoinStarted() const {
        std::lock_guard lock(mutex_);
        return joinStarted_;
    }
    Clock::time_point Ended() const {
        std::lock_guard lock(mutex_);
        // Valid only after WaitForEnd has returned, since the optional is read without a check.
        return *ended_;
    }

private:
    form::FormModel& form_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> joinStarted_;
    std::optional<Clock::time_point> ended_;
    std::string status_;
};

// Both times are in seconds. ok starts false, so every early return of RunRound reports a failed
// round, and the other members count only when ok is true.
struct RoundResult {
    bool ok = false;
    double download = 0;
    double join = 0;
    std::uintmax_t savedBytes = 0;
};

// Runs one download in `run`, which must not hold an earlier round's files: copy_file without
// options fails when its target exists. With `check` set, the streams of the saved file are
// verified too.
RoundResult RunRound(const std::filesystem::path& run, const std::string& apiHost,
                     const std::filesystem::path& downloader, bool check) {
    std::filesystem::create_directories(run / "bin");
    std::filesystem::create_directories(run / "down");
    std::filesystem::copy_file(downloader, run / "bin" / "youtube.exe");
    form::RecordingUiServices ui;
    form::AppConfig config;
    config.hosts.articleApiHost = apiHost;
    config.secrets.ttreqToken = "1$00112233445566778899aabbccddeeff00112233";
    form::AppContext context(run, config, ui);
    tasks::DownloadEngine engine(context, nullptr);
    engine.RegisterCommands();
    tasks::TaskStore store(context, engine.Admission());
    form::FormModel& form = context.Form();
    form.SetText("编辑框_保存目录", (run / "down").string());
    store.AddTask({"分离音画", "v01", "", "7300000000000000001", ""});
    // Registered before the click, so no change of the row can be missed. Being declared last of
    // these objects, it is also removed from the form before the engine and the context go.
    RowWatch watch(form);
    const Clock::time_point start = Clock::now();
    form.Click("按钮_下载");
    const std::string status = watch.WaitForEnd();
    form.Click("按钮_下载");
    // The final status can show before the engine has finished its work, so the round waits for
    // Idle before it reads the result and lets the engine be destroyed.
    while (!engine.Idle()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RoundResult result;
    const std::optional<Clock::time_point> joinStarted = watch.JoinStarted();
    const std::filesystem::path saved = run / "down" / "分离音画.mp4";
    std::error_code error;
    // With an error code given, a missing file sets error instead of throwing. The size is then
    // meaningless, but the round is reported as failed and the size is not printed.
    result.savedBytes = std::filesystem::file_size(saved, error);
    if (status != "完成" || !joinStarted || error) {
        std::fprintf(stderr, "the row ended %s: %s\n", status.c_str(),
                     form.Cell("超级列表框1", 0, 10).c_str());
        return result;
    }
    if (check) {
        // With csv=p=0 each stream's type stands alone on its line, so whole lines can be
        // compared. Exactly one video and one audio line must appear.
        const auto kinds = RunFfmpegTool(
            "ffprobe",
            {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", saved.string()},
            run);
        if (!kinds || std::count(kinds->begin(), kinds->end(), "video") != 1 ||
            std::count(kinds->begin(), kinds->end(), "audio") != 1) {
            std::fprintf(stderr, "the saved file lacks a stream\n");
            return result;
        }
    }
    result.ok = true;
    // Counted from the click, so the article API's answer and the engine's own start-up are part
    // of the download time.
    result.download = std::chrono::duration<double>(*joinStarted - start).count();
    result.join = std::chrono::duration<double>(watch.Ended() - *joinStarted).count();
    return result;
}

// Takes a copy, so the caller's order stays. The list must not be empty; with an even count the
// upper of the two middle values is returned, as 3 for 1, 2, 3, 4.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::vector<std::string> args(argv, argv + argc);
    // Arguments are read in pairs, and an unknown name is skipped with its value. In "--rounds 3
    // --seconds" the last name has no value, so the loop stops there and seconds stays 60.
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        const std::string& value = args[i + 1];
        if (args[i] == "--rounds") {
            // atoi gives 0 for text that is not a number, which becomes 1 here. At least one round
            // also keeps Median from getting an empty list.
            options.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (args[i] == "--seconds") {
            options.seconds = std::max(1, std::atoi(value.c_str()));
        } else if (args[i] == "--rate-mib") {
            options.rateMiB = std::max(0.0, std::atof(value.c_str()));
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    net::CurlGlobal curl;
    // Declared before the servers and so destroyed after them, which keeps the served folder in
    // place as long as the media host exists.
    const test_support::TempDir folder("corvane-join-bench");
    const std::filesystem::path served = folder.Path() / "served";
    std::filesystem::create_directories(served);
    const Clock::time_point making = Clock::now();
    if (!MakeParts(served, options.seconds)) {
        return 1;
    }
    const double madeIn = std::chrono::duration<double>(Clock::now() - making).count();

    // MiB/s become bytes per second: 1.5 gives 1572864, and 0 stays 0.
    test_support::ThrottledServer media(served,
                                        static_cast<std::int64_t>(options.rateMiB * 1048576));
    // The answer names the media host's port, known once it has started.
    if (!media.Start()) {
        std::fprintf(stderr, "the media host did not start\n");
        return 1;
    }
    test_support::LocalHttpServer api;
    // The play info is JSON carried as a string inside the outer JSON, so its quotes are written
    // with backslashes. The URLs are in Base64, whose characters need no escaping there.
    const std::string playInfo =
        R"({\"dynamic_video\":{\"dynamic_video_list\":[{\"main_url\":\")" +
        util::EncodeBase64(media.Url("picture.mp4")) +
        R"(\",\"vheight\":720}],\"dynamic_audio_list\":[{\"main_url\":\")" +
        util::EncodeBase64(media.Url("sound.m4a")) + R"(\",\"bitrate\":128000}]}})";
    // The request is not looked at: whatever article is asked for gets the same answer.
    api.Routes().Get("/video/app/article/information/v23/",
                     [&playInfo](const httplib::Request&, httplib::Response& response) {
                         response.set_content(R"({"data":{"video_play_info":")" + playInfo + "\"}}",
                                              "application/json");
                     });
    if (!api.Start()) {
        std::fprintf(stderr, "the article API did not start\n");
        return 1;
    }
    // Found from the bench's own place: for build/bench/stream_join_bench this gives
    // build/bin/youtube.exe.
    const std::filesystem::path downloader =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
        "youtube.exe";
    std::error_code error;
    const double pictureMiB =
        static_cast<double>(std::filesystem::file_size(served / "picture.mp4", error)) / 1048576;
    const double soundMiB =
        static_cast<double>(std::filesystem::file_size(served / "sound.m4a", error)) / 1048576;
    std::printf(
        "%d s of 1280x720 H.264 (%.2f MiB) and AAC (%.2f MiB), made in %.1f s; every media "
        "connection %s; median of %d rounds\n",
        options.seconds, pictureMiB, soundMiB, madeIn,
        options.rateMiB > 0 ? ("capped at " + std::to_string(options.rateMiB) + " MiB/s").c_str()
                            : "uncapped",
        options.rounds);
    std::vector<double> downloads;
    std::vector<double> joins;
    std::vector<double> shares;
    for (int round = 0; round < options.rounds; ++round) {
        const std::filesystem::path run = folder.Path() / ("run" + std::to_string(round));
        // Only the first round runs the ffprobe check, which lies outside the measured times.
        const RoundResult result =
            RunRound(run, "127.0.0.1:" + std::to_string(api.Port()), downloader, round == 0);
        // Removed before the result is examined, so a failed round leaves no folder behind either.
        std::filesystem::remove_all(run, error);
        if (!result.ok) {
            std::printf("  round %d  FAILED\n", round + 1);
            return 1;
        }
        std::printf(
            "  round %d  download %7.3f s  join %6.3f s  join/download %.3f  (%.2f MiB saved)\n",
            round + 1, result.download, result.join, result.join / result.download,
            static_cast<double>(result.savedBytes) / 1048576);
        downloads.push_back(result.download);
        joins.push_back(result.join);
        shares.push_back(result.join / result.download);
    }
    // The last figure is the median of the rounds' shares, not the quotient of the two medians.
    // Downloads of 2, 4 and 10 s with joins of 1, 1 and 5 s give shares 0.5, 0.25 and 0.5, so 0.5
    // is printed, while the medians' quotient is 0.25.
    std::printf("medians: download %.3f s, join %.3f s, join/download %.3f\n", Median(downloads),
                Median(joins), Median(shares));
    return 0;
}
