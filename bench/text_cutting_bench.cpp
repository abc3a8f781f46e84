// Cutting a large search page into cards and fields, against the floor of one bare
// memmem pass over the same page that only counts the card starts.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "util/text.h"

namespace {

using corvane::util::CollectAllBetween;
using corvane::util::TextBetween;

// Builds one search page of about 10 MB in memory and times two ways of scanning it. SearchPage
// joins the generated cards once, on first use, and both benchmarks then read that same string.
// BM_CardsAndFields checks that the page splits into the expected number of cards, then times
// TakeFields, which looks up fields by their left and right marks. BM_MemmemCardStarts only counts
// the start marks, as the floor. The marks here must match the markup that Card writes, so change
// them together.
constexpr std::string_view kCardStart = "<div class=\"HorizontalFeedCard CardListItem\">";
// Closes the footer, the content wrapper and the card itself. Nothing earlier in a card may close
// three divs in a row, or the card would end there.
constexpr std::string_view kCardEnd = "</div></div></div>";
constexpr std::size_t kCards = 5000;
constexpr std::size_t kPageBytes = 10 * 1024 * 1024;

struct Field {
    std::string_view left, right;
};
constexpr Field kTitle = {"data-disable_default=\"true\"><span>", "</h2>"};
constexpr Field kAuthor = {"<p class=\"VideoListItem__info__anchor\">", "</p>"};
constexpr Field kDate = {"<p class=\"VideoListItem__info__time\">", "</p>"};
constexpr Field kViews = {"<span class=\"HorizontalFeedCard-accessories-bottomInfo__statistics\">",
                          "次观看"};
// The cover link comes first in a card. The title and author links also begin this way, so they
// must stay behind it.
constexpr Field kCardId = {"href=\"/", "\""};
constexpr Field kCover = {"src=\"", "\""};
// The right mark closes the div, not the span, so the cut keeps the closing span tag after the
// time.
constexpr Field kDuration = {"<span class=\"HorizontalFeedCard__coverWrapper__RBTag\">", "</div>"};

// The index drives the parts that vary: card 61 gets id 7100000000000483059, duration 1:21, the
// date number 2 and the view number 62.
std::string Card(std::size_t i, std::size_t bytes) {
    const std::string id = std::to_string(7100000000000000000ULL + i * 7919);
    std::string card;
    card += kCardStart;
    card +=
        "<div class=\"HorizontalFeedCard__coverWrapper\"><a "
        "class=\"HorizontalFeedCard__coverWrapper__link\" href=\"/" +
        id +
        "\" target=\"_blank\" rel=\"noopener\"><div "
        "class=\"HorizontalFeedCard__coverContainer\"><img class=\"tt-img\" "
        "src=\"https://p3-xg.byteimg.com/img/tos-cn-i-0004/o" +
        id +
        "~tplv-crop-center:568:320.jpg\" alt=\"\" loading=\"lazy\"></div><span "
        "class=\"HorizontalFeedCard__coverWrapper__RBTag\">" +
        std::to_string(i % 60) + ":" + std::to_string(10 + i % 50) + "</span></div></a></div>";
    card +=
        "<div class=\"HorizontalFeedCard__contentWrapper\"><h2 "
        "class=\"HorizontalFeedCard__title\"><a href=\"/" +
        id +
        "\" class=\"HorizontalFeedCard__title__link\" "
        "data-disable_default=\"true\"><span>王者荣耀<em class=\"highlight\">高端局</em>第" +
        std::to_string(i) + "期：国服打野教学</span></a></h2>";
    card +=
        "<div class=\"HorizontalFeedCard__info\"><p class=\"VideoListItem__info__anchor\"><a "
        "href=\"/home/" +
        std::to_string(3000000 + i) + "/\">游戏解说" + std::to_string(i % 97) +
        "</a></p><p class=\"VideoListItem__info__time\">" + std::to_string(1 + i % 30) +
        "天前</p></div><span class=\"HorizontalFeedCard-accessories-bottomInfo__statistics\">" +
        std::to_string(1 + i % 900) + "万次观看</span>";
    // Description and tag links fill the card to its share of the page.
    while (card.size() + 200 < bytes) {
        // Blocks are added whole and stop once fewer than 200 bytes are left, which leaves room
        // for the footer, so a card lands near its share, not exactly on it.
        card +=
            "<div class=\"HorizontalFeedCard__desc\"><a class=\"tag\" "
            "href=\"/search/%E7%8E%8B%E8%80%85/\">#王者荣耀</a>"
            "<span class=\"desc\">这一期带来新赛季的打野思路和节奏讲解，欢迎关注。</span></div>";
    }
    card += "<div class=\"HorizontalFeedCard__footer\"><span class=\"more\">更多</span>";
    card += kCardEnd;
    card += "\n";
    return card;
}

const std::string& SearchPage() {
    static const std::string page = [] {
        std::string html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>王者 - 西瓜视频搜索</title>";
        html +=
            "<script>window.__INITIAL_STATE__ = "
            "{\"search\":{\"keyword\":\"王者\"}};</script></head><body><div id=\"App\">";
        // The head is short, so 10485760 bytes less the head, divided by 5000, gives 2097 bytes a
        // card.
        const std::size_t cardBytes = (kPageBytes - html.size()) / kCards;
        for (std::size_t i = 0; i < kCards; ++i) {
            html += Card(i, cardBytes);
        }
        html += "</div></body></html>";
        return html;
    }();
    return page;
}

std::size_t TakeFields(std::string_view page) {
    // The sum of the lengths gives the caller one value that depends on the cuts, so they cannot
    // be dropped as unused work.
    std::size_t bytes = 0;
    for (const std::string& card : CollectAllBetween(page, kCardStart, kCardEnd)) {
        for (const Field& field : {kTitle, kDate, kViews, kCardId, kCover, kDuration}) {
            bytes += TextBetween(card, field.left, field.right).size();
        }
        bytes += TextBetween(page, kAuthor.left, kAuthor.right).size();
    }
    return bytes;
}

void BM_CardsAndFields(benchmark::State& state) {
    const std::string& page = SearchPage();
    // Runs before the timed loop, so building the page and this check are not measured.
    if (CollectAllBetween(page, kCardStart, kCardEnd).size() != kCards) {
        state.SkipWithError("the generated page does not hold the expected cards");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(TakeFields(page));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CardsAndFields)->Unit(benchmark::kMillisecond);

void BM_MemmemCardStarts(benchmark::State& state) {
    const std::string& page = SearchPage();
    for (auto _ : state) {
        std::size_t count = 0;
        const char* at = page.data();
        const char* end = page.data() + page.size();
        // Each search resumes behind the last match. When less than one mark's length remains,
        // memmem returns null and the loop ends.
        while ((at = static_cast<const char*>(memmem(at, static_cast<std::size_t>(end - at),
                                                     kCardStart.data(), kCardStart.size()))) !=
               nullptr) {
            ++count;
            at += kCardStart.size();
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MemmemCardStarts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
