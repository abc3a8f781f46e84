#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "form/app_context.h"

namespace corvane::form {

// Every text a collector says when the site no longer looks the way it reads it begins so.
inline constexpr std::string_view kSiteChangedMark = "网站可能已改版：";

// `pattern` with its "{}" replaced by `page` (the address of the page that was read).
std::string SiteChangeText(std::string_view pattern, std::string_view page);

// Lets a collector say, once per run, that the site seems to have changed under it: in
// the log and in the first part of the status bar, where a user looks when nothing is
// found. A collector that keeps finding nothing would otherwise run on in silence, or
// fill the log with the same line on every read.
class SiteChangeNotice {
public:
    explicit SiteChangeNotice(AppContext& context) : context_(context) {}

    // A new run of the collector: it may say it again.
    void NewRun() { said_.store(false); }

    // Says `text` unless this run has said something already; true when it did now.
    bool Say(std::string_view text);

    bool Said() const { return said_.load(); }

private:
    AppContext& context_;
    std::atomic<bool> said_{false};
};

}  // namespace corvane::form
