#pragma once

#include <string_view>

#include "form/control_name.h"

// The controls whose form names say little (a number, a generic kind) under names that
// say what they are. Each also names the caption a user reads, and the compiler checks
// that caption against the inventory, so the two cannot drift apart.
namespace corvane::form::controls {

namespace detail {

consteval ControlName Captioned(const char* name, std::string_view caption) {
    ControlName control(name);
    if (control.Spec().text != caption) {
        control_name_detail::UnknownControlName();
    }
    return control;
}

}  // namespace detail

// The window's lists.
inline constexpr ControlName kDownloadList = "超级列表框1";    // DownloadList, 10 columns
inline constexpr ControlName kFeedList = "超级列表框2";        // FeedList, 9 columns
inline constexpr ControlName kAuthorList = "超级列表框_筛选";  // the author filter's list

// The main window's status bar.
inline constexpr ControlName kStatusBar = "状态条1";

// Buttons known by number.
inline constexpr ControlName kSaveSettingsButton = detail::Captioned("按钮1", "保存配置");
inline constexpr ControlName kCloseButton = detail::Captioned("按钮2", "关闭软件");
inline constexpr ControlName kStartBrowserButton = detail::Captioned("按钮3", "启动浏览器");
inline constexpr ControlName kMonitorThisAuthorButton = detail::Captioned("按钮4", "监控此作者");
inline constexpr ControlName kDownloadThisVideoButton = detail::Captioned("按钮5", "下载此视频");
inline constexpr ControlName kAddLinksButton = detail::Captioned("按钮_添加链接", "添加链接…");
inline constexpr ControlName kClearDownloadCacheButton = detail::Captioned("按钮6", "清理下载缓存");
inline constexpr ControlName kReinitDownloaderButton =
    detail::Captioned("按钮7", "重新初始化下载引擎");
inline constexpr ControlName kMonitorPageAuthorsButton =
    detail::Captioned("按钮8", "监控下载本页作者小视屏");
inline constexpr ControlName kDedupeAuthorListButton = detail::Captioned("按钮9", "去重");
inline constexpr ControlName kStartAuthorFilterButton = detail::Captioned("按钮10", "开始检测");
inline constexpr ControlName kBrowseSaveFolderButton = detail::Captioned("按钮12", "浏览");
inline constexpr ControlName kAuthorDetailsButton = detail::Captioned("按钮13", "采集作者详细信息");

// Labels and boxes known by number.
inline constexpr ControlName kFeedDownloadLabel =
    detail::Captioned("标签8", "下载默认类目，和模拟模式设置下载类目一样");
inline constexpr ControlName kFeedCategoryBox = "组合框1";           // the app feed's category
inline constexpr ControlName kMinimumFollowersBox = "编辑框7";       // 粉丝大于：
inline constexpr ControlName kVideoCountBox = "编辑框6";             // 视频数量：
inline constexpr ControlName kDownloadThreadsBox = "编辑框1线程数";  // 单视频下载线程数：
inline constexpr ControlName kMonitorProgress = "进度条1";           // the author monitor's place

}  // namespace corvane::form::controls
