// Stripping tags from a 1 MB page and from one card title: the one-pass stripper against
// the regular-expression object running the same pattern, with PCRE2's JIT and without.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "util/detail/regex_program.h"
#include "util/html_text.h"
#include "util/regex_object.h"

namespace {

// Measures StripHtml and the regular expression on the same two texts, and the compiling of the
// pattern by itself. BM_RegexReplace uses StripHtml's result as its expected text, so a run also
// checks that the two agree. The JIT switch is state shared by the whole process: the benchmarks
// that change it set it before compiling and turn it on again at the end.
constexpr const char* kHtmlPattern =
    "<script[\\s\\S]*?</script>|<style[\\s\\S]*?</style>|<[^>]+>|&.{1,8};";
constexpr const char* kTitle =
    "王者荣耀<em class=\"highlight\">高端局</em>第12期：国服打野&nbsp;教学&amp;复盘";

// Built once on first use and then shared. BENCHMARK_CAPTURE evaluates its arguments when the
// benchmark runs, before the timed loop, so building the page is not measured.
const std::string& Page() {
    static const std::string page = [] {
        std::string html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>西瓜视频</title>";
        html += "<style>.card{margin:0 auto;padding:4px}.title>em{color:#f04142}</style>";
        html +=
            "<script>window.__INITIAL_STATE__={\"list\":[1,2,3],\"html\":\"<b>x</b>\"};</script></"
            "head><body>";
        // Whole cards are added until the size reaches 1 MiB, so the page ends slightly above it.
        for (int i = 0; html.size() < 1024 * 1024; ++i) {
            html += "<div class=\"HorizontalFeedCard CardListItem\"><a href=\"/71000000000" +
                    std::to_string(i) +
                    "\"><img src=\"https://p3.example/img~crop-center:568:320.jpg\"></a>"
                    "<h2><span>王者荣耀<em>高端局</em>第" +
                    std::to_string(i) +
                    "期&nbsp;国服打野教学&amp;复盘</span></h2><p>游戏解说&middot;3天前</p>"
                    "<script>track(" +
                    std::to_string(i) + ");</script></div>\n";
        }
        return html + "</body></html>";
    }();
    return page;
}

void BM_StripHtml(benchmark::State& state, const std::string& html) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvane::util::StripHtml(html));
    }
    // Lets the library report bytes per second, which makes the page and the title comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

// A fresh object per call, as its users make one: the pattern is compiled every time.
void BM_RegexReplace(benchmark::State& state, const std::string& html, bool jit) {
    corvane::util::detail::SetRegexJitEnabled(jit);
    const std::string expected = corvane::util::StripHtml(html);
    for (auto _ : state) {
        corvane::util::RegexObject regex;
        // The order of the alternatives matters: script and style blocks come before the general
        // tag, which would otherwise match only <script> and leave the code inside as text.
        regex.Create(kHtmlPattern, html);
        std::string text = regex.Replace();
        // Compared on every iteration inside the timed loop, so the comparison is part of the
        // reported time.
        if (text != expected) {
            state.SkipWithError("the regular expression and the stripper disagree");
            // SkipWithError does not leave a range-for loop by itself. Breaking rather than
            // returning still reaches the line that turns the JIT on again.
            break;
        }
        benchmark::DoNotOptimize(text);
    }
    corvane::util::detail::SetRegexJitEnabled(true);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

// Compiles without matching any text, which shows how much of each BM_RegexReplace call goes into
// its fresh compile.
void BM_CompilePattern(benchmark::State& state, bool jit) {
    corvane::util::detail::SetRegexJitEnabled(jit);
    for (auto _ : state) {
        corvane::util::detail::RegexProgram program(kHtmlPattern, false, true);
        benchmark::DoNotOptimize(program.valid());
    }
    corvane::util::detail::SetRegexJitEnabled(true);
}

const std::string& Title() {
    static const std::string title = kTitle;
    return title;
}

BENCHMARK_CAPTURE(BM_StripHtml, page_1MB, Page())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegexReplace, page_1MB_jit, Page(), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegexReplace, page_1MB_interpreter, Page(), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StripHtml, title, Title())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RegexReplace, title_jit, Title(), true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RegexReplace, title_interpreter, Title(), false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompilePattern, jit, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompilePattern, interpreter, false)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
