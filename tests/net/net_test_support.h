#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/raw_http_server.h"

// What the suites of ComHttpRequest and InetHttpRequest share: the agent both send when
// the caller gives none, and the header lines a request carried after its Host line.
namespace corvane::net::testing {

using Lines = std::vector<std::string>;

inline const std::string kUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The header lines after Host, without Content-Length (it only restates the body's size).
inline Lines LinesAfterHost(const test_support::RawRequest& request) {
    Lines lines = request.HeaderLines();
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
        lines.erase(lines.begin());
    }
    std::erase_if(lines,
                  [](const std::string& line) { return line.starts_with("Content-Length:"); });
    return lines;
}

}  // namespace corvane::net::testing
