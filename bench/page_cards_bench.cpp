// Cutting a 5,000-card page into its video cards with every field (tags stripped, covers
// resized), for each kind of page, against the floor of one bare memmem pass over the
// same page that only counts the card starts.
// Run: build/bench/page_cards_bench [--benchmark_repetitions=3]
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "collect/page_cards.h"

namespace {

using corvane::collect::CutPageCards;
using corvane::collect::PageMode;

constexpr std::size_t kCards = 5000;
// A target, not an exact size: 5,000 cards of 2,048 bytes would make 10,240,000 bytes.
constexpr std::size_t kCardBytes = 2048;  // a 10 MB page, as a long scrolled result list

// The card generator and the memmem floor share these two start markers. Each must occur once per
// card of its kind, or the floor would count something other than cards.
constexpr std::string_view kFeedStart = "<div class=\"HorizontalFeedCard CardListItem\">";
constexpr std::string_view kChannelStart = "<div class=\"FeedContainer__itemWrapper\">";
constexpr std::string_view kCoverTag = "<span class=\"HorizontalFeedCard__coverWrapper__RBTag\">";
constexpr std::string_view kStatistics =
    "<span class=\"HorizontalFeedCard-accessories-bottomInfo__statistics\">";

// Description and tag links that fill a card to its share of the page.
std::string Filler(std::size_t bytes) {
    std::string filler;
    // One piece is 192 bytes in UTF-8, less than the 200 kept free, so the filler never exceeds
    // bytes. For 848 it stops after four pieces, at 768 bytes; for 200 or less it is empty.
    while (filler.size() + 200 < bytes) {
        filler +=
            "<div class=\"HorizontalFeedCard__desc\"><a class=\"tag\" "
            "href=\"/search/%E7%8E%8B%E8%80%85/\">#王者荣耀</a><em>这一期带来新赛季的打野思路"
            "和节奏讲解，欢迎关注。</em></div>";
    }
    return filler;
}

std::string Card(PageMode mode, std::size_t i) {
    // The stride keeps ids distinct but not consecutive: card 1 gets 7100000000000007919.
    const std::string id = std::to_string(7100000000000000000ULL + i * 7919);
    // The em tags inside the title give the cutter something to strip.
    const std::string title =
        "王者荣耀<em class=\"highlight\">高端局</em>第" + std::to_string(i) + "期：国服打野教学";
    const std::string author = "游戏解说" + std::to_string(i % 97);
    // Seconds run from 10 to 59, so they have two digits without padding. Card 75 gets 75 % 60 =
    // 15 and 10 + 25 = 35, which is "15:35".
    const std::string duration = std::to_string(i % 60) + ":" + std::to_string(10 + i % 50);
    std::string card;
    switch (mode) {
        case PageMode::kSearch:
            // In search cards the age has its own paragraph ahead of the filler, while the view
            // count comes after it. The filler size leaves 1,200 of the card's 2,048 bytes to the
            // markup.
            card = std::string(kFeedStart) +
                   "<div class=\"HorizontalFeedCard__coverWrapper\"><a href=\"/" + id +
                   "\"><img src=\"https://p3.test/img/o" + id +
                   "~tplv-crop-center:568:320.jpg\"></a>" + std::string(kCoverTag) + duration +
                   "</span></div><div class=\"HorizontalFeedCard__contentWrapper\"><a href=\"/" +
                   id + "\"><h2 data-disable_default=\"true\"><span>" + title +
                   "</span></h2></a><p class=\"VideoListItem__info__anchor\"><a href=\"/home/1\">" +
                   author + "</a></p><p class=\"VideoListItem__info__time\">3天前</p>" +
                   Filler(kCardBytes - 1200) + "<div class=\"accessories\">" +
                   std::string(kStatistics) + "12万次观看</span></div></div></div>\n";
            break;
        case PageMode::kKeyword:
            // Unlike in search cards, the view count and the age share one statistics span, split
            // by a nested separator span. The author appears twice, as the link's title attribute
            // and as its text.
            card = std::string(kFeedStart) +
                   "<div class=\"HorizontalFeedCard__coverWrapper\"><a href=\"/" + id +
                   "\" class=\"cover\"><img src=\"https://p3.test/img/o" + id +
                   "~tplv-xg-center-qs:480:270:q80.webp\">" + std::string(kCoverTag) + duration +
                   "</span></a></div><div class=\"HorizontalFeedCard__contentWrapper\"><a "
                   "href=\"/" +
                   id + "\" class=\"title\"><span>" + title +
                   "</span></a><div class=\"accessories\"><a class=\"author\" href=\"/home/2\" "
                   "title=\"" +
                   author + "\">" + author + "</a>" + Filler(kCardBytes - 1200) +
                   std::string(kStatistics) +
                   "12万次观看<span>&nbsp;·&nbsp;</span>3天前</span></div></div></div>\n";
            break;
        case PageMode::kCategory:
            // The inner div lacks the CardListItem class, so kFeedStart does not match here and
            // this kind of page needs kChannelStart as its marker.
            card = std::string(kChannelStart) + "<div class=\"HorizontalFeedCard\"><a href=\"/" +
                   id + "\" class=\"cover\"><img src=\"https://p3.test/img/o" + id +
                   "~tplv-crop-center:568:320.jpg\">" + std::string(kCoverTag) + duration +
                   "</span></a><a href=\"/" + id + "\" class=\"title\"><span>" + title +
                   "</span></a><div class=\"HorizontalFeedCard__author-name\"><a "
                   "href=\"/home/3\">" +
                   author + "</a></div>" + Filler(kCardBytes - 1200) +
                   "<div class=\"accessories\">" + std::string(kStatistics) +
                   "12万次观看<span>&nbsp;·&nbsp;</span>3天前</span></div></div></div>\n";
            break;
    }
    return card;
}

std::string Page(PageMode mode) {
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>王者 - 西瓜视频</title>"
        "</head><body><div id=\"App\">";
    for (std::size_t i = 0; i < kCards; ++i) {
        html += Card(mode, i);
    }
    return html + "</div></body></html>";
}

PageMode ModeOf(const benchmark::State& state) {
    // The argument is cast unchanged, so the registered range 0 to 2 has to agree with the values
    // of PageMode.
    return static_cast<PageMode>(state.range(0));
}

void BM_CutPageCards(benchmark::State& state) {
    const PageMode mode = ModeOf(state);
    const std::string page = Page(mode);
    // Checked once before timing, since a cutter that missed cards would do less work and look
    // faster than it is.
    if (CutPageCards(page, mode).size() != kCards) {
        state.SkipWithError("the generated page does not hold the expected cards");
        return;
    }
    for (auto _ : state) {
        // Keeps the compiler from dropping the call, whose result is otherwise unused.
        benchmark::DoNotOptimize(CutPageCards(page, mode));
    }
    // Both benchmarks report bytes of the same generated page, so their throughputs can be
    // compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void BM_MemmemCardStarts(benchmark::State& state) {
    const PageMode mode = ModeOf(state);
    const std::string page = Page(mode);
    const std::string_view start = mode == PageMode::kCategory ? kChannelStart : kFeedStart;
    for (auto _ : state) {
        std::size_t count = 0;
        const char* at = page.data();
        const char* end = page.data() + page.size();
        // The length shrinks as at moves forward, so the search stays inside the page. With 5,000
        // cards this runs 5,001 times: the last call finds nothing, scans the rest of the page and
        // ends the loop.
        while ((at = static_cast<const char*>(memmem(at, static_cast<std::size_t>(end - at),
                                                     start.data(), start.size()))) != nullptr) {
            ++count;
            // Stepping past the whole marker keeps the same start from being found again.
            at += start.size();
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// Argument: 0 search, 1 keyword, 2 category page.
BENCHMARK(BM_CutPageCards)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// Takes the same arguments as BM_CutPageCards, so each kind of page has its own floor.
BENCHMARK(BM_MemmemCardStarts)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
