#pragma once

#include <optional>
#include <string_view>

// The follower count as the author page words it, and the threshold of 编辑框7.
namespace corvane::authorfilter {

// The number in a follower text in the page's own wording: the first run of digits (with
// thousands commas and one decimal point), times 万 (10,000) or 亿 (100,000,000) when one
// of them follows it. "1.2万" is 12000, "856粉丝" 856, "粉丝 3,400" 3400. Fractions below
// one follower are cut off. nullopt when the text holds no digit.
std::optional<long long> ParseFollowerCount(std::string_view text);

// Whether an author stays in the result under the threshold `minimumFollowers` of
// 编辑框7 ("粉丝大于："): when its count is greater, or when no count could be read (an
// unread author is no evidence of a small one). A threshold of 0 or less keeps everyone.
bool PassesFollowerThreshold(std::string_view followerText, long long minimumFollowers);

}  // namespace corvane::authorfilter
