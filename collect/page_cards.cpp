#include "collect/page_cards.h"

#include "util/html_text.h"
#include "util/text.h"
#include "util/video_id.h"

namespace corvane::collect {

namespace {

constexpr std::string_view kLargeCoverSize = "1680:940";
constexpr std::string_view kFeedCardStart = "<div class=\"HorizontalFeedCard CardListItem\">";
constexpr std::string_view kChannelCardStart = "<div class=\"FeedContainer__itemWrapper\">";
constexpr std::string_view kCardEnd = "</div></div></div>";
constexpr std::string_view kFullStatistics =
    "<span class=\"HorizontalFeedCard-accessories-bottomInfo__statistics\">";
constexpr std::string_view kDurationTag =
    "<span class=\"HorizontalFeedCard__coverWrapper__RBTag\">";
constexpr std::string_view kDotDate = "&nbsp;·&nbsp;</span>";

std::string Between(std::string_view text, std::string_view left, std::string_view right) {
    return util::TextBetween(text, left, right);
}

// The author mark of search and category pages, in `text`, without its tags.
std::string AuthorMarkIn(std::string_view text, PageMode mode) {
    switch (mode) {
        case PageMode::kSearch:
            return util::StripHtml(
                Between(text, "<p class=\"VideoListItem__info__anchor\">", "</p>"));
        case PageMode::kCategory:
            return util::StripHtml(
                Between(text, "<div class=\"HorizontalFeedCard__author-name\">", "</a>"));
        case PageMode::kKeyword:
            break;
    }
    return {};
}

// A card's own author mark names its author; only a card without one gets the page's.
// Taking the page's for every card would file each card of a page with many authors
// under whichever author comes first, which changes from read to read, so the
// record of a card already queued would not be found the next time.
std::string SearchOrChannelAuthor(std::string_view card, PageMode mode,
                                  const std::string& pageAuthor) {
    std::string own = AuthorMarkIn(card, mode);
    return own.empty() ? pageAuthor : own;
}

PageCard CutCard(std::string_view card, PageMode mode, const std::string& pageAuthor) {
    PageCard fields;
    fields.link = Between(card, "href=\"/", "\"");
    fields.cardId = util::FindVideoId(fields.link);
    const std::string cover = Between(card, "src=\"", "\"");
    switch (mode) {
        case PageMode::kSearch:
            fields.title =
                util::StripHtml(Between(card, "data-disable_default=\"true\"><span>", "</h2>"));
            fields.author = SearchOrChannelAuthor(card, mode, pageAuthor);
            fields.date = Between(card, "<p class=\"VideoListItem__info__time\">", "</p>");
            fields.views = Between(card, kFullStatistics, "次观看");
            fields.cover = CropCenterCover(cover);
            fields.duration = Between(card, kDurationTag, "</div>");
            break;
        case PageMode::kKeyword:
            fields.title = util::StripHtml(Between(card, "<span>", "</span>"));
            fields.author = Between(card, " title=\"", "\"");
            fields.date = Between(card, kDotDate, "</span>");
            fields.views = Between(card, kFullStatistics, "次观看");
            fields.cover = QualityCenterCover(cover);
            fields.duration = Between(card, kDurationTag, "</span>");
            break;
        case PageMode::kCategory:
            // Kept as the page has it, tags and all.
            fields.title = Between(card, "><span>", "</span></a>");
            fields.author = SearchOrChannelAuthor(card, mode, pageAuthor);
            fields.date = Between(card, kDotDate, "</span>");
            fields.views = Between(card, "statistics\">", "次观看");
            fields.cover = CropCenterCover(cover);
            fields.duration = Between(card, kDurationTag, "</span>");
            break;
    }
    return fields;
}

}  // namespace

std::vector<PageCard> CutPageCards(std::string_view html, PageMode mode) {
    const std::string_view start = mode == PageMode::kCategory ? kChannelCardStart : kFeedCardStart;
    const std::vector<std::string> runs = util::CollectAllBetween(html, start, kCardEnd);
    std::vector<PageCard> cards;
    if (runs.empty()) {
        return cards;
    }
    // Searched once per page: on a page without the mark every card would search the
    // whole page again for nothing.
    const std::string pageAuthor = AuthorMarkIn(html, mode);
    cards.reserve(runs.size());
    for (const std::string& run : runs) {
        cards.push_back(CutCard(run, mode, pageAuthor));
    }
    return cards;
}

std::string CropCenterCover(std::string_view cover) {
    const std::string size = util::TextBetween(cover, "crop-center:", ".jpg");
    if (size.empty()) {
        return std::string(cover);
    }
    return util::ReplaceAll(cover, size, kLargeCoverSize);
}

std::string QualityCenterCover(std::string_view cover) {
    const std::string size = util::TextBetween(cover, "xg-center-qs:", ":q");
    const std::string resized =
        size.empty() ? std::string(cover) : util::ReplaceAll(cover, size, kLargeCoverSize);
    return util::ReplaceAll(resized, ".webp", ".jpg");
}

}  // namespace corvane::collect
