#include "authorfilter/author_details.h"

#include <string>
#include <vector>

#include "authorfilter/follower_count.h"
#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "form/pumped_delay.h"
#include "util/text.h"

namespace corvane::authorfilter {

namespace {

using form::controls::kAuthorList;
namespace columns = form::author_columns;
constexpr form::ControlName kHaokanBox = "选择框_好看视频";
constexpr std::string_view kLoadedMark = "关注";
constexpr std::string_view kHeaderItem = "div[class^=userDetailV3__header_] > span";
constexpr int kFollowerItem = 3;  // after the likes and the followed
constexpr std::string_view kNickname = ".user__name";
constexpr std::string_view kCardTitle = "div.HorizontalFeedCard__contentWrapper > a > span";
constexpr std::string_view kCardStatistics = "div.HorizontalFeedCard__contentWrapper > div > span";
// Match numbers count from 1; the nickname and the date are the page's first.
constexpr int kFirstMatch = 1;

}  // namespace

AuthorDetailsReader::AuthorDetailsReader(form::AppContext& context,
                                         session::BrowserSession& browser,
                                         dedup::HaokanChecks& haokan, DetailTimings timings)
    : context_(context), browser_(browser), haokan_(haokan), timings_(timings) {}

void AuthorDetailsReader::ReadAuthorDetails() {
    const std::size_t rows = context_.Form().RowCount(kAuthorList);
    for (std::size_t row = 0; row < rows; ++row) {
        ReadAuthor(row);
        form::PumpedDelay(timings_.afterAuthor);
    }
}

void AuthorDetailsReader::ReadAuthor(std::size_t row) {
    form::FormModel& form = context_.Form();
    // Read once: the list may be cleared or collected anew while the pages load, and the
    // results go to the row of this author wherever it is by then.
    const std::vector<std::string> cells = form.Row(kAuthorList, row);
    if (cells.size() < columns::kCount) {
        return;
    }
    form::KeyedRow author(form, kAuthorList, columns::kAuthorId, cells[columns::kAuthorId], row);
    const session::PageTurns::Turn turn = browser_.TakePage();
    browser_.Navigate(cells[columns::kHome]);
    browser_.WaitLoaded(kLoadedMark, timings_.loadBound);
    form::PumpedDelay(timings_.afterLoad);
    // The budget is each author's own: one slow or broken page must not leave every
    // later author a single test and empty columns.
    for (int polls = 0; polls < timings_.headerPolls && !browser_.ElementExists(kHeaderItem);
         ++polls) {
        form::PumpedDelay(timings_.headerPoll);
    }
    const std::string followers = browser_.ElementText(kHeaderItem, kFollowerItem);
    author.Set(columns::kFollowers, followers);
    author.Set(columns::kNickname, browser_.ElementText(kNickname, kFirstMatch));

    if (!form.Checked(kHaokanBox)) {
        return;
    }
    // An author the export leaves out is not worth the Haokan searches, which take the
    // longest of all.
    const long long minimum = util::LeadingInteger(form.Text(form::controls::kMinimumFollowersBox));
    if (!PassesFollowerThreshold(followers, minimum)) {
        return;
    }
    form::PumpedDelay(timings_.beforeCards);
    const std::string titles = ReadVideoCards(author);
    form::PumpedDelay(timings_.beforeCounts);
    haokan_.HaokanTitleCounts(titles, [&author](std::size_t place, int count) {
        author.Set(columns::kFirstHaokan + place, std::to_string(count));
    });
}

std::string AuthorDetailsReader::ReadVideoCards(form::KeyedRow& author) {
    std::string titles;
    std::string date;
    const int cards = browser_.CountElements(kCardTitle);
    for (int match = 1; match <= cards; ++match) {
        if (match > 1) {
            titles += "\r\n";
        }
        titles += browser_.ElementText(kCardTitle, match);
        if (match == 1) {
            // "12万次观看<span> · </span>3天前</span>": the date follows the separator.
            date = util::TextBetween(browser_.ElementOuterHtml(kCardStatistics, kFirstMatch),
                                     "</span>", "</span>");
        }
    }
    author.Set(columns::kLatestUpdate, date);
    return titles;
}

}  // namespace corvane::authorfilter
