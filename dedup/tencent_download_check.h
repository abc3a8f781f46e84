#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "form/app_context.h"

namespace corvane::dedup {

// The Tencent Video search address for a title: "https://" + host + "/x/search/?q=" +
// the percent-encoded title + "&stag=0&smartbox_ab=".
std::string TencentSearchUrl(std::string_view host, std::string_view title);

// Searches Tencent Video for the title in column 1 of `row` of `list`, writes the number of
// look-alikes into column 8 and, when there is one, "雷同" into column 5. True when a
// look-alike was found: the video is not to be downloaded. Fails open: a failed request
// counts 0. On a worker whose stop is requested the request ends and WorkerStopped is thrown.
bool TencentDownloadCheck(form::AppContext& context, form::ControlName list, std::size_t row);

}  // namespace corvane::dedup
