#pragma once

#include <string>
#include <string_view>

namespace corvane::tasks {

// The cover of a 超级列表框1 row asked for in 1920:1080: the size between "center-qs:" and
// ":q" becomes "1920:1080" and ".webp" becomes ".jpg".
std::string VideoCoverAddress(std::string_view cover);

// The cover of a 超级列表框2 row asked for in 1920x1080: the text between "_q75_" and the
// next "." becomes "1920x1080".
std::string FeedCoverAddress(std::string_view cover);

}  // namespace corvane::tasks
