/*
 * Runs CutPageCards over generated search, keyword and channel pages and compares the cards it
 * cuts, field by field. Each mode has its own marks and its own treatment of title, author, cover
 * and duration, so most tests repeat the same idea per mode. Later tests turn to damaged and very
 * large pages, where the result must be fewer or a limited number of cards, and to the two cover
 * functions called directly.
 */
#include "collect/page_cards.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/page_card_site.h"

namespace corvane::collect {

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stand
// in the card's own namespace and not in the unnamed one below.
void PrintTo(const PageCard& card, std::ostream* out) {
    *out << "{" << card.title << " | " << card.author << " | " << card.date << " | " << card.views
         << " | " << card.cardId << " | " << card.cover << " | " << card.duration << " | "
         << card.link << "}";
}

namespace {

using test_support::CardFields;

// The title carries both a tag and an entity, and the cover names its size twice, in the path and
// in the query, so that a rule applied only to the first occurrence would show up.
const CardFields kCard = {
    "7100000000000000001",
    "王者<em class=\"highlight\">荣耀</em>&amp;教学",
    "作者<b>甲</b>",
    "3天前",
    "12万",
    "https://p3.test/img/tos~tplv-crop-center:320:180.jpg?from=crop-center:320:180",
    "03:12",
};

const CardFields kKeywordCard = {
    "7100000000000000002",
    "吃鸡<em>集锦</em>",
    "作者乙",
    "1周前",
    "8.1万",
    "https://p3.test/img/tos~tplv-xg-center-qs:480:270:q80.webp?x=1",
    "10:05",
};

TEST(PageCards, EachModeCutsItsOwnMarks) {
    struct Case {
        const char* name;
        PageMode mode;
        std::string html;
        PageCard expected;
    };
    const std::string largeA =
        "https://p3.test/img/tos~tplv-crop-center:1680:940.jpg?from=crop-center:1680:940";
    // Expected fields are in the order title, author, date, views, card id, cover, duration, link.
    // In the search case &amp; is dropped, not decoded: 王者…荣耀…&amp;教学 becomes 王者荣耀教学. The keyword
    // cover also changes from .webp to .jpg.
    const Case cases[] = {
        // Title and author lose their tags and entities; the duration runs to the next
        // </div>, past its own span.
        {"search",
         PageMode::kSearch,
         test_support::SearchPageCard(kCard),
         {"王者荣耀教学", "作者甲", "3天前", "12万", kCard.id, largeA, "03:12</span>", kCard.id}},
        {"keyword",
         PageMode::kKeyword,
         test_support::KeywordPageCard(kKeywordCard),
         {"吃鸡集锦", "作者乙", "1周前", "8.1万", kKeywordCard.id,
          "https://p3.test/img/tos~tplv-xg-center-qs:1680:940:q80.jpg?x=1", "10:05",
          kKeywordCard.id}},
        // The channel keeps the title's tags and entities as the page has them.
        {"category",
         PageMode::kCategory,
         test_support::ChannelPageCard(kCard),
         {kCard.titleHtml, "作者甲", "3天前", "12万", kCard.id, largeA, "03:12", kCard.id}},
    };
    for (const Case& c : cases) {
        // The card stands on the page twice, so a cut that ran past the first card's end or
        // stopped after it would give the wrong count or fields.
        const auto cards = CutPageCards(test_support::CardPage(c.html + c.html), c.mode);
        ASSERT_EQ(cards.size(), 2u) << c.name;
        EXPECT_EQ(cards[0], c.expected) << c.name;
        EXPECT_EQ(cards[1], c.expected) << c.name;
    }
}

TEST(PageCards, TheCardIdIsTheVideoIdItsLinkNames) {
    struct Case {
        std::string link;
        std::string cardId;
    };
    // The accepted ids have 19 digits and begin with 6 or 7. Letters after the 19th digit merely
    // end the number, but a 20th digit makes the whole number invalid instead of being cut off,
    // and 19 digits beginning with 8 are refused.
    const Case cases[] = {
        {"6900000000000000001", "6900000000000000001"},
        {"7100000000000000001", "7100000000000000001"},
        {"video/7100000000000000002/", "7100000000000000002"},
        {"i7100000000000000003/", "7100000000000000003"},
        {"video/7100000000000000004?logTag=a1&amp;wid_try=1", "7100000000000000004"},
        // A series episode: the episode, not the album, is the video.
        {"7000000000000000001?id=7100000000000000005", "7100000000000000005"},
        {"7100000000000000006abc", "7100000000000000006"},
        // Links that name no video.
        {"71000000000000000071", ""},
        {"8100000000000000001", ""},
        {"home/12345/", ""},
        {"../../../escape", ""},
        {"", ""},
    };
    for (const PageMode mode : {PageMode::kSearch, PageMode::kKeyword, PageMode::kCategory}) {
        for (const Case& c : cases) {
            CardFields fields = kCard;
            fields.id = c.link;
            const std::string card =
                mode == PageMode::kSearch    ? test_support::SearchPageCard(fields)
                : mode == PageMode::kKeyword ? test_support::KeywordPageCard(fields)
                                             : test_support::ChannelPageCard(fields);
            const auto cards = CutPageCards(test_support::CardPage(card), mode);
            // A link that names no video still gives a card. Its id is empty and its link is kept
            // exactly as the page had it, &amp; included, so callers must check cardId before
            // using it.
            ASSERT_EQ(cards.size(), 1u) << c.link;
            EXPECT_EQ(cards[0].cardId, c.cardId) << c.link;
            EXPECT_EQ(cards[0].link, c.link) << c.link;
        }
    }
}

TEST(PageCards, TheAuthorComesFromTheCardAndOnlyWithoutOneFromThePage) {
    CardFields second = kCard;
    second.id = "7100000000000000009";
    second.author = "作者丙";
    // A card whose author mark lies outside what is cut as the card.
    const std::string bare =
        "<div class=\"HorizontalFeedCard CardListItem\"><a href=\"/71\">"
        "<h2 data-disable_default=\"true\"><span>t</span></h2></a>"
        "</div></div></div>";
    const auto search =
        CutPageCards(test_support::CardPage(test_support::SearchPageCard(kCard) +
                                            test_support::SearchPageCard(second) + bare),
                     PageMode::kSearch);
    ASSERT_EQ(search.size(), 3u);
    EXPECT_EQ(search[0].author, "作者甲");
    EXPECT_EQ(search[1].author, "作者丙");
    EXPECT_EQ(search[2].author, "作者甲");  // the first on the page

    // The order is the reverse of the search page above, so the expected authors follow the cards
    // and not a fixed first name.
    const auto channel = CutPageCards(test_support::CardPage(test_support::ChannelPageCard(second) +
                                                             test_support::ChannelPageCard(kCard)),
                                      PageMode::kCategory);
    ASSERT_EQ(channel.size(), 2u);
    EXPECT_EQ(channel[0].author, "作者丙");
    EXPECT_EQ(channel[1].author, "作者甲");

    // Keyword cards without the attribute have no author, whatever the page says.
    const auto keyword = CutPageCards(
        "<p class=\"VideoListItem__info__anchor\">页面作者</p>" + bare, PageMode::kKeyword);
    // The page-wide author mark stands right before the card, where the search mode would have
    // fallen back to it.
    ASSERT_EQ(keyword.size(), 1u);
    EXPECT_EQ(keyword[0].author, "");
}

TEST(PageCards, MarksOfOneModeAreNotCardsOfAnother) {
    const std::string channel = test_support::CardPage(test_support::ChannelPageCard(kCard));
    const std::string search = test_support::CardPage(test_support::SearchPageCard(kCard));
    // Search and keyword pages are not compared with each other here; only the channel's marks are
    // shown to be separate from both.
    EXPECT_TRUE(CutPageCards(channel, PageMode::kSearch).empty());
    EXPECT_TRUE(CutPageCards(channel, PageMode::kKeyword).empty());
    EXPECT_TRUE(CutPageCards(search, PageMode::kCategory).empty());
    EXPECT_TRUE(CutPageCards("", PageMode::kSearch).empty());
}

TEST(PageCards, BrokenPagesGiveFewerCards) {
    const std::string card = test_support::SearchPageCard(kCard);
    const std::string start = "<div class=\"HorizontalFeedCard CardListItem\">";
    struct Case {
        const char* name;
        std::string html;
        std::size_t cards;
    };
    // Only a start followed by its end makes a card. In the second case the repeated card loses
    // its last 10 characters and with them its end, so just the first copy counts. An end before
    // the first start is skipped, and a card without fields still counts as one.
    const Case cases[] = {
        {"a start without an end after it", card + start + "<a href=\"/72\">", 1},
        {"the page cut off inside a card", card + card.substr(0, card.size() - 10), 1},
        {"an end before any start", "</div></div></div>" + card, 1},
        {"fields missing", start + "</div></div></div>", 1},
    };
    for (const Case& c : cases) {
        const auto cards = CutPageCards(test_support::CardPage(c.html), PageMode::kSearch);
        EXPECT_EQ(cards.size(), c.cards) << c.name;
    }
    // Without the surrounding page there is no author to fall back to, so every field must be
    // empty.
    const auto empty = CutPageCards(start + "</div></div></div>", PageMode::kSearch);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0], PageCard{});
}

TEST(PageCards, AHugePageEndsWithABoundedNumberOfCards) {
    const std::string start = "<div class=\"HorizontalFeedCard CardListItem\">";
    // 50u << 20 is 52,428,800 bytes.
    constexpr std::size_t kFiftyMegabytes = 50u << 20;
    // Nothing but starts, and one end at the very end: every start would reach it.
    std::string starts;
    starts.reserve(kFiftyMegabytes + 32);
    while (starts.size() < kFiftyMegabytes) {
        starts += start;
    }
    starts += "</div></div></div>";
    // The start mark has 45 characters, so over a million starts share the single end. Cutting one
    // card from each would copy up to 50 MB a million times over, which is why the number of cards
    // has to stay bounded whatever the page contains.
    const auto overlapping = CutPageCards(starts, PageMode::kSearch);
    EXPECT_GE(overlapping.size(), 1u);
    EXPECT_LE(overlapping.size(), 4u);

    // A page of one mark and 50 MB without its end.
    std::string open = start + std::string(kFiftyMegabytes, 'x');
    // Here the search for an end runs through the whole page and finds none, so the single start
    // gives no card.
    EXPECT_TRUE(CutPageCards(open, PageMode::kKeyword).empty());
}

TEST(PageCards, CoverRules) {
    struct Case {
        std::string cover;
        std::string cropCenter;     // search and category pages
        std::string qualityCenter;  // keyword pages
    };
    // Each function changes only the size behind its own mark, so a crop-center cover passes
    // QualityCenterCover unaltered and the other way round. A size is replaced wherever it occurs,
    // and for keyword covers so is .webp, even in the query: x=.webp becomes x=.jpg.
    const Case cases[] = {
        {"https://p.test/a~tplv-crop-center:320:180.jpg?s=crop-center:320:180",
         "https://p.test/a~tplv-crop-center:1680:940.jpg?s=crop-center:1680:940",
         "https://p.test/a~tplv-crop-center:320:180.jpg?s=crop-center:320:180"},
        {"https://p.test/a~tplv-xg-center-qs:480:270:q80.webp?x=.webp",
         "https://p.test/a~tplv-xg-center-qs:480:270:q80.webp?x=.webp",
         "https://p.test/a~tplv-xg-center-qs:1680:940:q80.jpg?x=.jpg"},
        // No size: unchanged, except that keyword covers always become JPEG.
        {"https://p.test/plain.webp", "https://p.test/plain.webp", "https://p.test/plain.jpg"},
        {"https://p.test/a-crop-center:.jpg", "https://p.test/a-crop-center:.jpg",
         "https://p.test/a-crop-center:.jpg"},
        {"https://p.test/a-xg-center-qs::q.webp", "https://p.test/a-xg-center-qs::q.webp",
         "https://p.test/a-xg-center-qs::q.jpg"},
        // A size without its end mark is no size.
        {"https://p.test/a-crop-center:320:180.png", "https://p.test/a-crop-center:320:180.png",
         "https://p.test/a-crop-center:320:180.png"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CropCenterCover(c.cover), c.cropCenter) << c.cover;
        EXPECT_EQ(QualityCenterCover(c.cover), c.qualityCenter) << c.cover;
    }
}

}  // namespace
}  // namespace corvane::collect
