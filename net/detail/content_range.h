#pragma once

#include <cstdint>
#include <string_view>

// What a response head says about the size and place of its body, as the downloaders read
// it. Internal to the net layer.
namespace corvane::net::detail {

// A "Content-Range" value: "bytes 100-199/1000" has first 100 and total 1000, "bytes
// */1000" the total only. -1 for whatever is missing or not a number.
struct ContentRange {
    std::int64_t first = -1;
    std::int64_t total = -1;
};
ContentRange ParseContentRange(std::string_view value);

// The "Content-Length" of a response head; -1 when there is none or it is no number.
std::int64_t ContentLength(std::string_view head);

}  // namespace corvane::net::detail
