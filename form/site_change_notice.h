#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "form/app_context.h"

namespace corvane::form {

// Every text that says the site may have changed begins so.
inline constexpr std::string_view kSiteChangedPrefix = "网站可能已改版：";

// Tells the user that the site no longer answers the way it is read here, instead of a
// collector or the downloads running on finding nothing: once per run, in the log and in
// the first part of the status bar (状态条1), where it stays until something else is shown
// there. Safe to use from any thread.
class SiteChangeNotice {
public:
    explicit SiteChangeNotice(AppContext& context) : context_(context) {}

    // A new run (its start button was clicked): the next Say speaks again.
    void Rearm() { said_.store(false); }

    // Says kSiteChangedPrefix + `what` unless this run has said it already; true when it
    // spoke.
    bool Say(std::string_view what) {
        if (said_.exchange(true)) {
            return false;
        }
        std::string text(kSiteChangedPrefix);
        text += what;
        context_.AppendLog(text);
        context_.Form().SetText("状态条1", std::move(text));
        return true;
    }

private:
    AppContext& context_;
    std::atomic<bool> said_{false};
};

}  // namespace corvane::form
