#pragma once

#include <chrono>
#include <functional>

namespace corvane::test_support {

// Polls `condition` every 50 ms for up to `bound`; true as soon as it holds.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = std::chrono::seconds(20));

}  // namespace corvane::test_support
