#pragma once

#include <string>

namespace corvane::browser::detail {

// Pages may hold text with a lone UTF-16 surrogate (half of a cut emoji); the browser
// writes it as a "\uD83D" escape, which a strict JSON reader refuses, and with it the
// whole answer. Replaces every escape of a lone surrogate in `json` with "\uFFFD" (the
// replacement character). True when anything was replaced.
bool ReplaceLoneSurrogateEscapes(std::string& json);

}  // namespace corvane::browser::detail
