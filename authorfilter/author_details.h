#pragma once

#include <chrono>
#include <cstddef>

#include "browser/page_calls.h"
#include "dedup/haokan_checks.h"
#include "form/app_context.h"
#include "form/keyed_row.h"
#include "session/browser_session.h"

namespace corvane::authorfilter {

// The waits of reading author details. The defaults are the program's; tests shorten them.
struct DetailTimings {
    std::chrono::milliseconds loadBound = browser::kDefaultLoadWait;  // for "关注" to show
    std::chrono::milliseconds afterLoad{2000};
    // The header with the follower count is drawn by the page's script after the page
    // loaded: one test per poll, at most headerPolls waits for each author.
    std::chrono::milliseconds headerPoll{1000};
    int headerPolls = 9;
    std::chrono::milliseconds beforeCards{1000};
    std::chrono::milliseconds beforeCounts{1000};
    std::chrono::milliseconds afterAuthor{1000};
};

// Visits the home page of every author listed in 超级列表框_筛选 and fills in what the
// page says of it.
class AuthorDetailsReader {
public:
    AuthorDetailsReader(form::AppContext& context, session::BrowserSession& browser,
                        dedup::HaokanChecks& haokan, DetailTimings timings = {});

    // Over the rows present when it starts, in order: the nickname (column 2) and the
    // follower count (column 4); with 选择框_好看视频 also the date of the newest video
    // (column 5) and the Haokan counts of the first three titles (columns 6 to 8), except
    // for an author whose follower count is not above 编辑框7, which the export leaves
    // out anyway.
    void ReadAuthorDetails();

private:
    void ReadAuthor(std::size_t row);
    // The titles of the page's video cards, joined with CR LF, and the newest one's date
    // into column 5 of the author's row.
    std::string ReadVideoCards(form::KeyedRow& author);

    form::AppContext& context_;
    session::BrowserSession& browser_;
    dedup::HaokanChecks& haokan_;
    DetailTimings timings_;
};

}  // namespace corvane::authorfilter
