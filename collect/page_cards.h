#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::collect {

// The three kinds of site pages whose video cards are read. They differ in the marks
// around each field, in where the author is found and in the cover size rule.
enum class PageMode { kSearch, kKeyword, kCategory };

// One video card of a page, its fields as the page gives them (cover already resized).
// The card id is the video id in the card's link ("7…", "video/7…", "i7…/", a series
// episode "<album>?id=<episode>"); empty when the link names none, and then `link` tells
// what the page gave instead.
struct PageCard {
    std::string title;
    std::string author;
    std::string date;
    std::string views;
    std::string cardId;
    std::string cover;
    std::string duration;
    std::string link;  // the text of the card's href="/…", as the page gives it

    bool operator==(const PageCard&) const = default;
};

// Every card of `html` in page order. A card runs from its start mark to the next end
// mark; a start mark without an end mark after it ends the cutting, so broken or cut-off
// pages give fewer cards, never more. Keyword cards name their author in a title
// attribute; search and channel cards in an author mark, and a card without one gets the
// first author mark of the whole page.
std::vector<PageCard> CutPageCards(std::string_view html, PageMode mode);

// Search and category covers: the size between "crop-center:" and ".jpg" becomes
// "1680:940" wherever that size text occurs; no size, no change.
std::string CropCenterCover(std::string_view cover);

// Keyword covers: the size between "xg-center-qs:" and ":q" becomes "1680:940" (no size,
// no change there), and every ".webp" becomes ".jpg", since the downloader keeps covers as
// JPEG files.
std::string QualityCenterCover(std::string_view cover);

}  // namespace corvane::collect
