#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "form/control_inventory.h"

// The words the lists are read and written in: which column holds what, and what the
// status column of a download list may say. Every index is looked up by its header in the
// control inventory at compile time, so a column moved there moves here, and a header that
// is gone stops the build.
namespace corvane::form {

namespace list_vocabulary_detail {

void NoSuchColumn();  // never defined: reaching it in a constant expression fails the build

template <std::size_t N>
consteval std::size_t ColumnOf(const std::array<std::string_view, N>& headers,
                               std::string_view header) {
    for (std::size_t column = 0; column < N; ++column) {
        if (headers[column] == header) {
            return column;
        }
    }
    NoSuchColumn();
    return N;
}

}  // namespace list_vocabulary_detail

// 超级列表框1 (the download list) and 超级列表框2 (the feed list) share their first six
// columns, so a scheduler and a worker read either list with the same indices.
namespace download_columns {
using list_vocabulary_detail::ColumnOf;
inline constexpr std::size_t kNumber = ColumnOf(inventory::kDownloadColumns, "序号");
inline constexpr std::size_t kTitle = ColumnOf(inventory::kDownloadColumns, "标题");
inline constexpr std::size_t kMediaId = ColumnOf(inventory::kDownloadColumns, "地址");
inline constexpr std::size_t kCover = ColumnOf(inventory::kDownloadColumns, "封面");
inline constexpr std::size_t kArticleId = ColumnOf(inventory::kDownloadColumns, "视频id");
inline constexpr std::size_t kStatus = ColumnOf(inventory::kDownloadColumns, "状态");
// Only the download list has these.
inline constexpr std::size_t kTencent = ColumnOf(inventory::kDownloadColumns, "腾讯");
inline constexpr std::size_t kNickname = ColumnOf(inventory::kDownloadColumns, "视频作者");
// "进度" is last in both lists, at a different index: the live progress, the final size or
// the reason a download failed.
inline constexpr std::size_t kDownloadProgress = ColumnOf(inventory::kDownloadColumns, "进度");
inline constexpr std::size_t kFeedProgress = ColumnOf(inventory::kFeedColumns, "进度");

static_assert(ColumnOf(inventory::kFeedColumns, "序号") == kNumber &&
                  ColumnOf(inventory::kFeedColumns, "标题") == kTitle &&
                  ColumnOf(inventory::kFeedColumns, "地址") == kMediaId &&
                  ColumnOf(inventory::kFeedColumns, "封面") == kCover &&
                  ColumnOf(inventory::kFeedColumns, "视频id") == kArticleId &&
                  ColumnOf(inventory::kFeedColumns, "状态") == kStatus,
              "both download lists must share their first columns");
}  // namespace download_columns

// The status column of both download lists. Empty: waiting.
namespace download_status {
inline constexpr std::string_view kWaiting = "";
inline constexpr std::string_view kDownloading = "下载中";
inline constexpr std::string_view kDone = "完成";
inline constexpr std::string_view kLookAlike = "雷同";
inline constexpr std::string_view kFailed = "失败";
// Another process is downloading the same file: the row waits and is tried again later.
inline constexpr std::string_view kElsewhere = "他处下载中";
}  // namespace download_status

// 超级列表框_筛选, the author filter's list.
namespace author_columns {
using list_vocabulary_detail::ColumnOf;
inline constexpr std::size_t kNumber = ColumnOf(inventory::kAuthorColumns, "序号");
inline constexpr std::size_t kAuthorId = ColumnOf(inventory::kAuthorColumns, "作者id");
inline constexpr std::size_t kNickname = ColumnOf(inventory::kAuthorColumns, "昵称");
inline constexpr std::size_t kHome = ColumnOf(inventory::kAuthorColumns, "主页地址");
inline constexpr std::size_t kFollowers = ColumnOf(inventory::kAuthorColumns, "粉丝数量");
inline constexpr std::size_t kLatestUpdate = ColumnOf(inventory::kAuthorColumns, "最近更新日期");
// The Haokan look-alike counts of the author's first videos, in consecutive columns.
inline constexpr std::size_t kFirstHaokan = ColumnOf(inventory::kAuthorColumns, "好看1");
inline constexpr std::size_t kHaokanCount = 3;
inline constexpr std::size_t kCount = inventory::kAuthorColumns.size();
static_assert(kFirstHaokan + kHaokanCount == kCount);
}  // namespace author_columns

}  // namespace corvane::form
