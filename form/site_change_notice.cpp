/*
 * Fills a page address into a message and lets one atomic flag limit reporting to once per run.
 */
#include "form/site_change_notice.h"

#include "form/control_names.h"

namespace corvane::form {

namespace {
using controls::kStatusBar;
constexpr std::string_view kPagePlace = "{}";
}  // namespace

std::string SiteChangeText(std::string_view pattern, std::string_view page) {
    std::string text(pattern);
    if (const std::size_t at = text.find(kPagePlace); at != std::string::npos) {
        text.replace(at, kPagePlace.size(), page);
    }
    return text;
}

bool SiteChangeNotice::Say(std::string_view text) {
    // The exchange tests and sets in one step, so of two simultaneous callers only one speaks.
    if (said_.exchange(true)) {
        return false;
    }
    context_.AppendLog(text);
    context_.Form().SetText(kStatusBar, std::string(text));
    return true;
}

}  // namespace corvane::form
