// What the author-list watch does with one of the site's video-list answers (30 videos) on
// a thread of the browser kit, without the browser: an ApiResponseHandler whose kit calls
// are fakes (the body comes back as the Base64 the browser gives; answering the page costs
// nothing) and whose consumer is the watch's own, AdmitListedVideos over
// AuthorVideoListParser, into a real TaskStore in a temporary program folder.
//   NewAnswer        every answer from a new author, so all 30 videos are admitted: task
//                    file, author record, list row, log line
//   KnownAnswer      answers whose 30 videos were all admitted before: all skipped
//   HandlerParseOnly the handler with a consumer that only parses: reading the event,
//                    decoding the body, parsing the list; the floor under both above
//   ParseOnly        AuthorVideoListParser on the body alone
//   BareFiles        the same 60 files an admitted answer leaves (30 task files, 30 author
//                    records of the same size) written with plain writes
//   RenamedFiles     those 60 files each written to a temporary name and renamed, as
//                    admission writes them (no flush)
// Every timed answer and every file set is new (fresh ids), and the folders grow over the
// run as they do in a long monitor session.
// Run: build/bench/api_handler_bench [--benchmark_repetitions=3]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "collect/api_response_handler.h"
#include "collect/video_list_parsers.h"
#include "form/app_context.h"
#include "tasks/task_files.h"
#include "tasks/task_store.h"
#include "tests/support/recording_ui_services.h"
#include "util/atomic_file.h"
#include "util/base64.h"
#include "util/json_object.h"

namespace {

using namespace corvane;

constexpr int kVideosPerAnswer = 30;
// Answers per timed run: 15,000 videos, about what a monitor pass over 500 authors finds.
constexpr int kAnswers = 500;
constexpr browser::SessionId kPage = 7;

std::string GroupId(long long author, int index) {
    return std::to_string(7100000000000000000LL + author * 100000 + index);
}

std::string AuthorName(long long author) {
    return "作者" + std::to_string(author);
}

std::string Title(long long author, int index) {
    return "作者" + std::to_string(author) + "的视频？第" + std::to_string(index) +
           "集 一个相当普通的标题";
}

// The list answer as the stand-in author pages give it, with the counters, the abstract and
// the author block the site's own answer carries besides (about 19 kB for 30 videos).
std::string AnswerBody(long long author) {
    std::string items;
    for (int i = 0; i < kVideosPerAnswer; ++i) {
        const std::string id = GroupId(author, i);
        if (!items.empty()) {
            items += ',';
        }
        items += "{\"media_name\":\"" + AuthorName(author) + "\",\"title\":\"" + Title(author, i) +
                 "\",\"group_id\":\"" + id + "\",\"item_id\":\"" + id + "\",\"video_id\":\"v0" +
                 id + "\",\"large_image_list\":[{\"url\":\"https://p3.img.example/tos-cn-i-0004/" +
                 id +
                 "~tplv-crop-center:640:360.webp\",\"width\":640,\"height\":360}],"
                 "\"abstract\":\"这是一段视频简介，讲的是一件平常的事情，没有什么特别之处。\","
                 "\"duration\":" +
                 std::to_string(60 + i) +
                 ",\"publish_time\":1700000000,\"video_watch_count\":12345,"
                 "\"comment_count\":67,\"digg_count\":890,\"user_info\":{\"user_id\":\"" +
                 std::to_string(author) + "\",\"name\":\"" + AuthorName(author) +
                 "\",\"avatar_url\":\"https://p3.img.example/avatar/" + std::to_string(author) +
                 ".jpeg\"}}";
    }
    return "{\"message\":\"success\",\"data\":{\"videoList\":[" + items + "],\"has_more\":true}}";
}

// The Fetch.requestPaused message the kit hands the handler, as Chromium sends it.
std::string PausedEvent(long long author) {
    const std::string number = std::to_string(author);
    return R"({"method":"Fetch.requestPaused","params":{"requestId":"interception-job-)" + number +
           R"(.0","request":{"url":"https://www.ixigua.com/api/videov2/author/)" +
           R"(new_video_list?to_user_id=)" + number +
           R"(&offset=0","method":"GET","headers":{"Accept":"*/*",)" +
           R"("Referer":"https://www.ixigua.com/home/)" + number +
           R"(/video/?preActiveKey=home","User-Agent":"Mozilla/5.0 (X11; Linux x86_64) )" +
           R"(AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/120.0.0.0 Safari/537.36",)" +
           R"("sec-ch-ua-platform":"\"Linux\""},"initialPriority":"High",)" +
           R"("referrerPolicy":"strict-origin-when-cross-origin"},"frameId":"5F1B2A",)" +
           R"("resourceType":"Fetch","responseStatusCode":200,"responseHeaders":[)" +
           R"({"name":"content-type","value":"application/json"},)" +
           R"({"name":"date","value":"Mon, 04 Mar 2024 08:00:00 GMT"}],"networkId":")" + number +
           R"(.0"},"sessionId":"9A8B7C"})";
}

// One answer of the run: what the browser would hand over for it.
struct Answer {
    std::string event;
    std::string encodedBody;
};

Answer MakeAnswer(long long author) {
    return {PausedEvent(author), util::EncodeBase64(AnswerBody(author))};
}

// The kit's side: the body as the browser gives it, the page's answer free.
struct FakeKit {
    const std::string* encodedBody = nullptr;
    int fulfilled = 0;

    collect::PausedResponseCalls Calls() {
        collect::PausedResponseCalls calls;
        calls.getResponse = [this](browser::SessionId, const std::string&) { return *encodedBody; };
        calls.fulfill = [this](browser::SessionId, const std::string&, int,
                               const browser::HeaderList&, std::string_view, std::string_view) {
            ++fulfilled;
            return true;
        };
        calls.continueRequest = [](browser::SessionId, const std::string&, std::string_view,
                                   std::string_view, std::string_view,
                                   const browser::HeaderList&) { return true; };
        return calls;
    }
};

std::filesystem::path FreshFolder() {
    char pattern[] = "/tmp/corvane-api-handler-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
        std::abort();
    }
    return made;
}

// A program folder with its context and task store, removed again at the end.
struct Program {
    std::filesystem::path run = FreshFolder();
    form::RecordingUiServices ui;
    form::AppContext context{run, form::AppConfig{}, ui};
    tasks::TaskStore store{context, {}};

    ~Program() { std::filesystem::remove_all(run); }

    std::size_t Rows() { return context.Form().RowCount("超级列表框1"); }

    collect::ApiResponseHandler WatchHandler(FakeKit& kit) {
        return collect::ApiResponseHandler(
            [this](const collect::PausedResponse&, std::string_view body) {
                collect::AdmitListedVideos(context, store, collect::AuthorVideoListParser(body));
            },
            kit.Calls());
    }
};

// Authors of one benchmark never meet those of another in the same process.
long long NextAuthor() {
    static long long next = 1000;
    return next++;
}

void BM_NewAnswer(benchmark::State& state) {
    Program program;
    FakeKit kit;
    const auto handler = program.WatchHandler(kit);
    for (auto _ : state) {
        state.PauseTiming();
        const Answer answer = MakeAnswer(NextAuthor());
        kit.encodedBody = &answer.encodedBody;
        state.ResumeTiming();
        handler(kPage, answer.event);
    }
    if (program.Rows() != static_cast<std::size_t>(state.iterations() * kVideosPerAnswer) ||
        kit.fulfilled != state.iterations()) {
        state.SkipWithError("not every video was admitted");
    }
    state.SetItemsProcessed(state.iterations() * kVideosPerAnswer);
}

void BM_KnownAnswer(benchmark::State& state) {
    Program program;
    FakeKit kit;
    const auto handler = program.WatchHandler(kit);
    std::vector<Answer> answers;
    for (int i = 0; i < kAnswers; ++i) {
        answers.push_back(MakeAnswer(NextAuthor()));
        kit.encodedBody = &answers.back().encodedBody;
        handler(kPage, answers.back().event);
    }
    const std::size_t rows = program.Rows();
    std::size_t next = 0;
    for (auto _ : state) {
        const Answer& answer = answers[next++ % answers.size()];
        kit.encodedBody = &answer.encodedBody;
        handler(kPage, answer.event);
    }
    if (rows != answers.size() * kVideosPerAnswer || program.Rows() != rows) {
        state.SkipWithError("a known video was admitted again");
    }
    state.SetItemsProcessed(state.iterations() * kVideosPerAnswer);
}

void BM_HandlerParseOnly(benchmark::State& state) {
    const Answer answer = MakeAnswer(NextAuthor());
    FakeKit kit;
    kit.encodedBody = &answer.encodedBody;
    std::size_t listed = 0;
    const collect::ApiResponseHandler handler(
        [&listed](const collect::PausedResponse&, std::string_view body) {
            listed += collect::AuthorVideoListParser(body).size();
        },
        kit.Calls());
    for (auto _ : state) {
        handler(kPage, answer.event);
    }
    if (listed != static_cast<std::size_t>(state.iterations() * kVideosPerAnswer)) {
        state.SkipWithError("the answer did not list 30 videos");
    }
    state.counters["body_kB"] = static_cast<double>(AnswerBody(0).size()) / 1024.0;
}

void BM_ParseOnly(benchmark::State& state) {
    const std::string body = AnswerBody(NextAuthor());
    for (auto _ : state) {
        auto videos = collect::AuthorVideoListParser(body);
        benchmark::DoNotOptimize(videos.data());
    }
}

// The two files admission leaves for each video of an answer, with the same content.
struct AnswerFiles {
    std::vector<std::pair<std::filesystem::path, std::string>> files;
};

AnswerFiles FilesOf(const std::filesystem::path& run, long long author) {
    AnswerFiles answer;
    for (int i = 0; i < kVideosPerAnswer; ++i) {
        const std::string id = GroupId(author, i);
        const std::string cover =
            "https://p3.img.example/tos-cn-i-0004/" + id + "~tplv-crop-center:640:360.webp";
        util::JsonObject task;
        task.SetString("title", Title(author, i));
        task.SetString("url", "v0" + id);
        task.SetString("封面", cover);
        task.SetString("视频id", id);
        task.SetString("昵称", "");
        util::JsonObject record;
        record.SetString("title", Title(author, i));
        record.SetString("视频id", id);
        record.SetString("封面", cover);
        record.SetString("videoid", "v0" + id);
        answer.files.emplace_back(tasks::TaskFilePath(run, id), task.ToJson());
        answer.files.emplace_back(tasks::AuthorRecordPath(run, AuthorName(author), id),
                                  record.ToJson());
    }
    return answer;
}

void WriteBare(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteRenamed(const std::filesystem::path& file, const std::string& bytes) {
    if (!util::WriteFileAtomically(file, bytes, util::Durability::kProcessCrashSafe)) {
        std::abort();
    }
}

template <void (*Write)(const std::filesystem::path&, const std::string&)>
void BM_Files(benchmark::State& state) {
    const std::filesystem::path run = FreshFolder();
    for (auto _ : state) {
        state.PauseTiming();
        const AnswerFiles answer = FilesOf(run, NextAuthor());
        state.ResumeTiming();
        for (const auto& [file, bytes] : answer.files) {
            std::filesystem::create_directories(file.parent_path());
            Write(file, bytes);
        }
    }
    std::filesystem::remove_all(run);
    state.SetItemsProcessed(state.iterations() * kVideosPerAnswer);
}

BENCHMARK(BM_NewAnswer)->Unit(benchmark::kMicrosecond)->Iterations(kAnswers)->UseRealTime();
BENCHMARK(BM_KnownAnswer)->Unit(benchmark::kMicrosecond)->Iterations(kAnswers)->UseRealTime();
BENCHMARK(BM_HandlerParseOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Files<WriteBare>)
    ->Name("BM_BareFiles")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kAnswers)
    ->UseRealTime();
BENCHMARK(BM_Files<WriteRenamed>)
    ->Name("BM_RenamedFiles")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kAnswers)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
