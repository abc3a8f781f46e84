#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "form/app_context.h"

namespace corvane::dedup {

// The Tencent Video search address for a title: "https://" + host + "/x/search/?q=" +
// the percent-encoded title + "&stag=0&smartbox_ab=".
std::string TencentSearchUrl(std::string_view host, std::string_view title);

// Searches Tencent Video for `title` and returns how often it shows there: one or more
// means the video is not to be downloaded. The caller, who owns the row, writes the
// verdict. Nothing when no Tencent address is configured (logged). Fails open: a failed
// request counts 0. On a worker whose stop is requested the request ends and
// WorkerStopped is thrown.
std::optional<int> TencentLookAlikes(form::AppContext& context, std::string_view title);

}  // namespace corvane::dedup
