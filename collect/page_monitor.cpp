/*
 * Works one page address in rounds: open it, scroll it, hand it to the scraper, pause, repeat. The
 * button starts Run in the worker slot, and Run calls ReadOnce for each round. ReadOnce takes the
 * page's turn before navigating and passes it on to the scraper, so opening, scrolling and reading
 * stay under one turn. What differs between monitors comes from the setup; the address, depth and
 * pause come from the form.
 */
#include "collect/page_monitor.h"

#include <string>
#include <utility>

#include "form/pumped_delay.h"
#include "form/start_stop_button.h"
#include "session/browser_required.h"
#include "util/text.h"

namespace corvane::collect {

namespace {

constexpr std::string_view kStopText = "停止";
constexpr long long kScrollDistance = 8000;
constexpr int kScrollMode = 1;

}  // namespace

PageMonitor::PageMonitor(form::AppContext& context, session::BrowserSession& browser,
                         CardScraper& scraper, const PageMonitorSetup& setup,
                         PageMonitorTimings timings)
    : context_(context),
      browser_(browser),
      scraper_(scraper),
      setup_(setup),
      timings_(timings),
      notice_(context) {}

void PageMonitor::RegisterCommands() {
    context_.Form().SetCommand(setup_.button, [this] { OnButton(); });
}

void PageMonitor::OnButton() {
    // Only a starting click needs the browser; a click to stop must get through even when the
    // browser is gone.
    if (context_.Form().Text(setup_.button) == setup_.startText &&
        !session::BrowserAvailableOrSaySo(context_, browser_)) {
        return;
    }
    form::ClickStartStopButton(context_, setup_.button, setup_.startText, kStopText, slot_,
                               [this](std::uint32_t) { Run(); });
}

std::string PageMonitor::StartProblem() const {
    if (!util::Trim(context_.Form().Text(setup_.addressBox), " \t\r\n").empty()) {
        return {};
    }
    return setup_.mode == PageMode::kCategory ? "类目页面地址为空" : "关键词页面地址为空";
}

long long PageMonitor::Setting(form::ControlName box) const {
    return util::LeadingInteger(context_.Form().Text(box));
}

void PageMonitor::Run() {
    notice_.NewRun();
    for (;;) {
        const int cards = ReadOnce();
        // The caption stays "停止" once the channel is done: the next click only resets it.
        if (cards == 0 && setup_.endsWithoutCards) {
            return;
        }
        // The turn lasts only for this block, so it is not held during the pause below.
        if (setup_.refreshesBetweenReads) {
            const session::PageTurns::Turn turn = browser_.TakePage();
            browser_.Refresh();
        }
        form::PumpedDelay(Setting(setup_.pauseBox), form::kSeconds);
    }
}

int PageMonitor::ReadOnce() {
    session::PageTurns::Turn turn = browser_.TakePage();
    browser_.Navigate(context_.Form().Text(setup_.addressBox));
    form::PumpedDelay(timings_.afterNavigate);
    if (!browser_.IsLoaded()) {
        browser_.WaitLoaded({}, timings_.notLoadedYet);
    }
    // Read once per round: a depth of 3 gives three scrolls, 6 seconds of waiting with the default
    // timings; 0 or less gives none.
    const long long scrolls = Setting(setup_.depthBox);
    for (long long i = 0; i < scrolls; ++i) {
        browser_.ScrollBy(kScrollDistance, kScrollMode);
        form::PumpedDelay(timings_.afterScroll);
    }
    return scraper_.ScrapeCurrentPage(setup_.mode, notice_, std::move(turn));
}

}  // namespace corvane::collect
