#pragma once

#include <string_view>

namespace corvane::browser::detail {

// Hands one of the kit's log texts to the handler of form_logcall, if any.
void KitLog(std::string_view text);

}  // namespace corvane::browser::detail
