// How many paused-response events per second the interception handler can read: the
// fields it takes from a 1 MB Fetch.requestPaused event, with the size in the request
// body or in the headers. Baseline: RapidJSON parsing the same text alone.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include "util/json_document_reader.h"

namespace {

using corvane::util::JsonDocumentReader;

constexpr std::size_t kEventSize = 1 << 20;

// The inner quotes are escaped, so a reader has to unescape each value instead of returning a
// plain slice. Header(3) gives "x-header-3":"value 3 with \"quotes\" and text".
std::string Header(int i) {
    return "\"x-header-" + std::to_string(i) + "\":\"value " + std::to_string(i) +
           " with \\\"quotes\\\" and text\"";
}

// A form-encoded body with JSON inside, escaped as the browser escapes it.
std::string PostData(std::size_t size) {
    std::string body;
    // Whole pieces are appended until the size is reached, so an escape is never cut in half and
    // the body may run over by part of one piece.
    while (body.size() < size) {
        body += "item=%7B%22id%22%3A12345%2C%22t%22%3A%22title%22%7D&json={\\\"k\\\":\\\"v\\\"}&";
    }
    return body;
}

// Either the headers or the body grows to kEventSize while the other stays tiny, so the two cases
// show the cost of each place separately.
std::string PausedEvent(bool bigHeaders) {
    std::string headers = R"j("User-Agent":"Mozilla/5.0 (X11; Linux x86_64)","Accept":"*/*")j";
    std::string postData = "a=1";
    if (bigHeaders) {
        // The loop ends on the text's size, not on i, which only keeps the header names distinct.
        for (int i = 0; headers.size() < kEventSize; ++i) {
            headers += "," + Header(i);
        }
    } else {
        postData = PostData(kEventSize);
    }
    std::string responseHeaders;
    for (int i = 0; i < 15; ++i) {
        responseHeaders += (i ? "," : "") + std::string(R"({"name":"h)") + std::to_string(i) +
                           R"(","value":"v)" + std::to_string(i) + "\"}";
    }
    // The parts are joined as raw text without further escaping, so headers, postData and
    // responseHeaders must already be valid JSON fragments.
    return R"({"method":"Fetch.requestPaused","params":{"requestId":"interception-job-12.0",)"
           R"("request":{"url":"https://www.ixigua.com/api/videov2/author/new_video_list?)"
           R"(to_user_id=1","method":"POST","headers":{)" +
           headers + R"(},"postData":")" + postData +
           R"(","initialPriority":"High","referrerPolicy":"strict-origin-when-cross-origin"},)"
           R"("frameId":"F1","resourceType":"XHR","responseStatusCode":200,)"
           R"("responseHeaders":[)" +
           responseHeaders + R"(],"networkId":"12.3"}})";
}

void ReadEvent(benchmark::State& state, bool bigHeaders) {
    const std::string event = PausedEvent(bigHeaders);
    for (auto _ : state) {
        // A new reader per iteration makes each one pay for the full parse and keeps nothing from
        // the one before. The event itself is built outside the timed loop.
        JsonDocumentReader reader;
        if (!reader.Parse(event)) {
            state.SkipWithError("event did not parse");
            // SkipWithError does not leave a range-for loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(reader.GetString("params.requestId"));
        benchmark::DoNotOptimize(reader.GetString("params.request.url"));
        benchmark::DoNotOptimize(reader.GetString("params.request.method"));
        benchmark::DoNotOptimize(reader.GetString("params.request.postData"));
        // Taken as JSON text, not as a string, because headers is an object. In the big_headers
        // case this is the megabyte-sized field.
        benchmark::DoNotOptimize(reader.GetJsonText("params.request.headers"));
        benchmark::DoNotOptimize(reader.GetInt("params.responseStatusCode"));
        const int count = reader.Count("params.responseHeaders");
        // Elements are numbered from 1, so the last index is count itself.
        for (int i = 1; i <= count; ++i) {
            benchmark::DoNotOptimize(reader.ElementString("params.responseHeaders", i, "name"));
        }
    }
    // One item is one event, which makes the reported items per second the events per second.
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(event.size()));
}

void ParseOnly(benchmark::State& state, bool bigHeaders) {
    const std::string event = PausedEvent(bigHeaders);
    for (auto _ : state) {
        // The document is new each time, so no iteration reuses memory that an earlier one
        // allocated. No field is looked up here, which leaves the bare cost of parsing.
        rapidjson::Document document;
        document.Parse(event.data(), event.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(event.size()));
}

// The last argument is bigHeaders. Each ReadEvent case has a ParseOnly case with the same name and
// the same text to compare it with.
BENCHMARK_CAPTURE(ReadEvent, big_post_data, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadEvent, big_headers, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseOnly, big_post_data, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseOnly, big_headers, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
