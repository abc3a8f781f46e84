#include "collect/search_page_collector.h"

#include <string>

#include "form/start_stop_button.h"
#include "session/browser_required.h"

namespace corvane::collect {

namespace {

constexpr form::ControlName kButton = "按钮_下载搜索页";
constexpr std::string_view kIdleText = "下载此搜索页所有视频";
constexpr std::string_view kStopText = "停止";
// The caption the window starts with. It says what the button does, so a click on it
// does it at once rather than only switching to the idle caption.
constexpr std::string_view kFirstText = "下载此搜索页";

}  // namespace

SearchPageCollector::SearchPageCollector(form::AppContext& context,
                                         const session::BrowserSession& browser,
                                         CardScraper& scraper)
    : context_(context), browser_(browser), scraper_(scraper), notice_(context) {}

void SearchPageCollector::RegisterCommands() {
    context_.Form().SetCommand(kButton, [this] { OnButton(); });
}

void SearchPageCollector::OnButton() {
    form::FormModel& form = context_.Form();
    const std::string caption = form.Text(kButton);
    if ((caption == kFirstText || caption == kIdleText) &&
        !session::BrowserAvailableOrSaySo(context_, browser_)) {
        return;
    }
    form.CompareAndSetText(kButton, kFirstText, std::string(kIdleText));
    form::ClickStartStopButton(context_, kButton, kIdleText, kStopText, slot_,
                               [this](std::uint32_t) {
                                   notice_.NewRun();
                                   scraper_.ScrapeCurrentPage(PageMode::kSearch, notice_);
                               });
}

}  // namespace corvane::collect
