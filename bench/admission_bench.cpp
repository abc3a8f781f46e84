// Admission of 10,000 videos (task file, author record, list row) through TaskStore, against
// writing the same two files per video bare (plain writes) and durably (temporary file,
// fsync, rename: the guarantee admission gives).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "form/app_context.h"
#include "tasks/task_files.h"
#include "tasks/task_store.h"
#include "tests/support/recording_ui_services.h"

namespace {

using namespace corvane;

constexpr int kVideos = 10000;
// Videos are dealt out in turn, so each author gets 10000 / 50 = 200 of them.
constexpr int kAuthors = 50;

// One video in two forms: the structures that AdmitVideo takes, and the ready JSON texts that the
// plain file benchmarks write. Both must describe the same content, or the comparison no longer
// measures the same files.
struct Video {
    tasks::DownloadTask task;
    std::string author;
    tasks::AuthorRecordFields record;
    std::string taskJson;
    std::string recordJson;
};

std::vector<Video> MakeVideos() {
    std::vector<Video> videos;
    videos.reserve(kVideos);
    for (int i = 0; i < kVideos; ++i) {
        Video video;
        // Each id is different, so no video repeats an earlier one. The ids have 19 digits, and
        // substr(10) keeps the last nine: for i = 42 the id ends in 000000042 and the media text
        // is "v0000000042".
        const std::string id = std::to_string(6900000000000000000LL + i);
        video.task = {
            "一个相当普通的视频标题 第" + std::to_string(i) + "集", "v0" + id.substr(10),
            "https://p3.img.example/tos-cn-i-0004/" + id + "~tplv-crop-center-qs:640:360:q75.webp",
            id, "作者" + std::to_string(i % kAuthors)};
        video.author = video.task.nickname;
        video.record = {{"title", video.task.title},
                        {"视频id", id},
                        {"封面", video.task.cover},
                        {"videoid", video.task.mediaId}};
        // Joined by hand without escaping, which works because none of the generated texts
        // contains a double quote or a backslash. The fields are read back from video.task, so it
        // has to be filled first.
        video.taskJson = "{\"title\":\"" + video.task.title + "\",\"url\":\"" + video.task.mediaId +
                         "\",\"封面\":\"" + video.task.cover + "\",\"视频id\":\"" + id +
                         "\",\"昵称\":\"" + video.task.nickname + "\"}";
        video.recordJson = "{\"title\":\"" + video.task.title + "\",\"视频id\":\"" + id +
                           "\",\"封面\":\"" + video.task.cover + "\",\"videoid\":\"" +
                           video.task.mediaId + "\"}";
        videos.push_back(std::move(video));
    }
    return videos;
}

const std::vector<Video>& Videos() {
    // Built on the first call and then shared by all the benchmarks. They call this before their
    // timing loop, so building the videos is not measured.
    static const std::vector<Video> videos = MakeVideos();
    return videos;
}

std::filesystem::path FreshFolder() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters
    // in place.
    char pattern[] = "/tmp/corvane-admission-XXXXXX";
    return ::mkdtemp(pattern);
}

void WriteBare(const std::filesystem::path& file, const std::string& bytes) {
    // The stream is a temporary, so it is closed, and its buffer handed to the system, by the end
    // of this statement. Nothing waits for the disk.
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteDurably(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    // O_EXCL refuses a temporary file that already exists; none is expected, since every iteration
    // starts in a new folder.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // The flush comes before the rename, so that the final name does not appear before the bytes
    // are on disk. A short write counts as a failure too.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0) {
        // Ends the whole program, so that a failed write cannot pass for a fast one.
        std::abort();
    }
    ::close(fd);
    std::filesystem::rename(temporary, file);
}

void BM_AdmitVideos(benchmark::State& state) {
    const auto& videos = Videos();
    for (auto _ : state) {
        // Creating the folder, the context and the store is left out of the time, as is removing
        // them below.
        state.PauseTiming();
        const std::filesystem::path run = FreshFolder();
        form::RecordingUiServices ui;
        auto context = std::make_unique<form::AppContext>(run, form::AppConfig{}, ui);
        tasks::TaskStore store(*context, {});
        state.ResumeTiming();
        for (const Video& video : videos) {
            store.AdmitVideo(video.author, video.task, video.record, video.task.title, "");
        }
        state.PauseTiming();
        // A store that skipped videos would look fast, so the row count is compared before the
        // result counts.
        if (context->Form().RowCount("超级列表框1") != videos.size()) {
            state.SkipWithError("not every video was admitted");
        }
        context.reset();
        std::filesystem::remove_all(run);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVideos);
}

template <void (*Write)(const std::filesystem::path&, const std::string&)>
void BM_SameFiles(benchmark::State& state) {
    const auto& videos = Videos();
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path run = FreshFolder();
        state.ResumeTiming();
        for (const Video& video : videos) {
            // The paths come from the task file functions, not from names made up here, so the
            // files are spread over folders by the program's own rules.
            const auto taskFile = tasks::TaskFilePath(run, video.task.articleId);
            const auto recordFile =
                tasks::AuthorRecordPath(run, video.author, video.task.articleId);
            // Repeated for every video although most folders exist by then; that is no error for
            // create_directories, but its cost is part of the measured time.
            std::filesystem::create_directories(taskFile.parent_path());
            std::filesystem::create_directories(recordFile.parent_path());
            Write(taskFile, video.taskJson);
            Write(recordFile, video.recordJson);
        }
        state.PauseTiming();
        std::filesystem::remove_all(run);
        state.ResumeTiming();
    }
    // Counts videos, not files: each item stands for two writes, which keeps the rate comparable
    // with BM_AdmitVideos.
    state.SetItemsProcessed(state.iterations() * kVideos);
}

// Three fixed iterations, since each one already writes 20,000 files. Real time is used because
// waiting for the disk hardly shows in processor time.
BENCHMARK(BM_AdmitVideos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SameFiles<WriteBare>)
    ->Name("BM_SameFilesBare")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_SameFiles<WriteDurably>)
    ->Name("BM_SameFilesDurable")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
