#pragma once

#include <string>
#include <string_view>

namespace corvane::collect {

// The categories of the app's feed: each line a display name immediately followed by its
// category code and CR LF, the last line too, then two empty lines. Looked up as text, so
// the table reads the way it is kept.
inline constexpr std::string_view kCategoryTable =
    "游戏xg_tv_game\r\n"
    "宠物xg_tv_pet\r\n"
    "广场舞xg_tv_squaredance\r\n"
    "音乐xg_tv_music\r\n"
    "美食xg_tv_food\r\n"
    "儿童xg_tv_children\r\n"
    "随机xg_tv_slide\r\n"
    "电影xg_tv_movie\r\n"
    "内部xg_tv_inner\r\n"
    "\r\n"
    "\r\n";

// The category code of a display name of 组合框1: the text after the first exact
// occurrence of the name in kCategoryTable, up to the line end. Empty for an empty name
// or one the table does not hold.
std::string CategoryCode(std::string_view displayName);

}  // namespace corvane::collect
