#include "collect/card_scraper.h"

#include <filesystem>
#include <system_error>

#include "form/folders.h"
#include "form/pumped_delay.h"
#include "tasks/media_address.h"
#include "tasks/task_files.h"
#include "util/text.h"

namespace corvane::collect {

namespace {

constexpr form::ControlName kSearchButton = "按钮_下载搜索页";
constexpr form::ControlName kBrowserLabel = "标签_浏览器提示";
constexpr form::ControlName kCategoryGroup = "分组框_监控类目";
constexpr form::ControlName kCardPauseBox = "编辑框2视频间隔";
// A card id that is no id is logged, but a page may make it as long as it likes.
constexpr std::size_t kLoggedIdBytes = 64;

form::ControlName ProgressControl(PageMode mode) {
    switch (mode) {
        case PageMode::kSearch:
            return kSearchButton;
        case PageMode::kKeyword:
            return kBrowserLabel;
        case PageMode::kCategory:
            break;
    }
    return kCategoryGroup;
}

bool Exists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

// At most `bytes` bytes of `text`, cut before a whole UTF-8 character.
std::string_view Shortened(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    return text.substr(0, bytes);
}

}  // namespace

CardScraper::CardScraper(form::AppContext& context, session::BrowserSession& browser,
                         tasks::TaskStore& store, CardScraperTimings timings)
    : context_(context),
      browser_(browser),
      store_(store),
      timings_(timings),
      reader_(context, browser, timings.videoPage) {}

int CardScraper::ScrapeCurrentPage(PageMode mode, form::SiteChangeNotice& notice,
                                   session::PageTurns::Turn pageTurn) {
    const std::string html = browser_.PageHtml();
    const std::vector<PageCard> cards = CutPageCards(html, mode);
    const int count = static_cast<int>(cards.size());
    if (count == 0) {
        // Without a browser, or on the browser's own blank or error page, there is nothing
        // to judge the site by; a web page that arrived without a single card is another
        // matter.
        if (!html.empty()) {
            const std::string address = browser_.PageAddress();
            if (tasks::IsWebAddress(address)) {
                notice.Say(form::SiteChangeText(kNoCardsNotice, address));
            }
        }
        return 0;
    }
    pageTurn.Release();
    form::FormModel& form = context_.Form();
    context_.AppendLog("读取搜索页数据：" + std::to_string(count));
    const form::ControlName progress = ProgressControl(mode);
    // On the search button the progress stands in for "停止": a click that stopped the
    // worker meanwhile has put the idle caption there, which a late progress text must
    // not cover, or the next click would only stop again.
    std::string shown = form.Text(progress);
    for (int i = 1; i <= count; ++i) {
        std::string text = "添加任务" + std::to_string(i) + "/" + std::to_string(count);
        if (mode == PageMode::kSearch) {
            if (!form.CompareAndSetText(progress, shown, text)) {
                return count;
            }
            shown = std::move(text);
        } else {
            form.SetText(progress, std::move(text));
        }
        AdmitCard(cards[static_cast<std::size_t>(i - 1)], mode);
        form::PumpedDelay(util::LeadingInteger(form.Text(kCardPauseBox)), form::kMilliseconds);
    }
    context_.AppendLog(mode == PageMode::kCategory ? "此分类页任务索引完成"
                                                   : "此搜索页任务索引完成");
    return count;
}

void CardScraper::AdmitCard(const PageCard& card, PageMode mode) {
    context_.AppendLog("读取到视频：" + card.title);
    if (mode == PageMode::kSearch) {
        form::PumpedDelay(timings_.searchTitlePause);
    } else if (mode == PageMode::kKeyword) {
        form::PumpedDelay(timings_.keywordTitlePause);
    }
    const std::filesystem::path& runFolder = context_.RunFolder();
    form::EnsureFolderPath(tasks::AuthorFolderPath(runFolder, card.author));
    context_.AppendLog("读取到视频：" + card.title);

    // The id names a file and the address of the video page: anything but digits from
    // the page could point either somewhere else. A link that names no video says what
    // it held instead.
    if (card.cardId.empty() || !tasks::IsArticleId(card.cardId)) {
        context_.AppendLog("视频id不是数字，不添加任务：" +
                           std::string(Shortened(card.link, kLoggedIdBytes)) + card.title);
        return;
    }
    if (Exists(tasks::AuthorRecordPath(runFolder, card.author, card.cardId)) ||
        Exists(tasks::DoneMarkerPath(runFolder, card.cardId))) {
        context_.AppendLog("视频任务已添加，跳过：" + card.cardId);
        return;
    }
    // Opening the video page is the expensive part, so it comes only after the checks.
    const std::string mediaId = reader_.ReadMediaIdFromPage(card.cardId);
    tasks::DownloadTask task;
    task.title = card.title;
    task.mediaId = mediaId;
    task.cover = card.cover;
    task.articleId = card.cardId;
    task.nickname = card.author;
    const tasks::AuthorRecordFields record = {
        {"title", card.title},   {"日期", card.date},  {"播放量", card.views},
        {"视频id", card.cardId}, {"封面", card.cover}, {"时长", card.duration},
        {"videoid", mediaId},
    };
    // Admission checks again under its claim, so a card another collector admitted
    // meanwhile is skipped, not queued twice.
    store_.AdmitVideo(card.author, task, record, card.cardId + card.title, card.cardId);
}

}  // namespace corvane::collect
