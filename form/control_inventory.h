#pragma once

#include <array>
#include <span>
#include <string_view>

namespace corvane::form {

enum class ControlKind {
    kTabControl,
    kGroupBox,
    kLabel,
    kEditBox,
    kButton,
    kCheckBox,
    kRadioButton,
    kComboBox,
    kListView,
    kProgressBar,
    kStatusBar,
    kFrame,
    kPopupMenu,
};

// Where a control sits: on a page of a tab control (or on the window itself when `tab`
// is empty), optionally inside a group box of that page.
struct Placement {
    std::string_view tab;
    int page = -1;
    std::string_view group;
};

// One control of the main window, exactly as the program and the settings file know it.
struct ControlSpec {
    std::string_view name;
    ControlKind kind;
    Placement placement;
    // Caption of a label, button, check box, radio button, group box; default text of an
    // edit box ("{SiteHost}" stands for the configured site host; lines joined by CR LF).
    std::string_view text;
    // Pages of a tab control, columns of a list view, items of a combo box or pop-up menu.
    std::span<const std::string_view> items = {};
    bool multiline = false;
    // The pop-up menu a right click on a list view opens.
    std::string_view popupMenu = {};
};

// The table itself, in a header so that the compiler sees it: ControlName checks a name
// against it where the name is written.
namespace inventory {

using K = ControlKind;
using std::string_view;

inline constexpr std::array<string_view, 4> kOuterPages = {"模拟模拟采集", "批量类目下载（推荐）",
                                                           "通用设置", "作者筛选器"};
inline constexpr std::array<string_view, 5> kInnerPages = {"监控作者功能", "设置", "搜索和类目监控",
                                                           "视频下载任务", "浏览器"};
// "进度" comes last in both download lists: the download's live progress, its final size,
// or the reason it failed.
inline constexpr std::array<string_view, 11> kDownloadColumns = {
    "序号", "标题", "地址", "封面", "视频id", "状态", "好看", "优酷", "腾讯", "视频作者", "进度"};
inline constexpr std::array<string_view, 10> kFeedColumns = {
    "序号", "标题", "地址", "封面", "视频id", "状态", "预留1", "预留2", "预留3", "进度"};
inline constexpr std::array<string_view, 9> kAuthorColumns = {
    "序号", "作者id", "昵称", "主页地址", "粉丝数量", "最近更新日期", "好看1", "好看2", "好看3"};
inline constexpr std::array<string_view, 9> kFeedCategories = {
    "随机", "游戏", "宠物", "广场舞", "音乐", "美食", "儿童", "电影", "内部"};
inline constexpr std::array<string_view, 6> kDownloadMenu = {"加载本地任务", "删除所有本地任务",
                                                             "清空下载列表", "复制封面",
                                                             "重试失败任务", "打开所在文件夹"};
inline constexpr std::array<string_view, 2> kFeedMenu = {"重试失败任务", "打开所在文件夹"};
inline constexpr std::array<string_view, 2> kAuthorMenu = {"打开作者西瓜主页", "复制西瓜主页"};

constexpr Placement Window() {
    return {};
}
constexpr Placement Outer(int page, string_view group = {}) {
    return {"选择夹2", page, group};
}
constexpr Placement Inner(int page, string_view group = {}) {
    return {"选择夹1", page, group};
}

inline constexpr ControlSpec kControls[] = {
    // The window itself.
    {"按钮2", K::kButton, Window(), "关闭软件"},
    {"状态条1", K::kStatusBar, Window(), ""},
    // The status bar's part for the downloads: how many run and their total speed.
    {"标签_下载速度", K::kLabel, Window(), ""},
    {"选择夹2", K::kTabControl, Window(), "", kOuterPages},
    {"下载菜单", K::kPopupMenu, Window(), "下载菜单", kDownloadMenu},
    {"作者筛选菜单", K::kPopupMenu, Window(), "作者筛选菜单", kAuthorMenu},
    {"采集列表菜单", K::kPopupMenu, Window(), "采集列表菜单", kFeedMenu},

    // 模拟模拟采集
    {"标签2", K::kLabel, Outer(0), "当前网址："},
    {"编辑框_网址", K::kEditBox, Outer(0), ""},
    {"按钮4", K::kButton, Outer(0), "监控此作者"},
    {"按钮_下载搜索页", K::kButton, Outer(0), "下载此搜索页"},
    {"按钮5", K::kButton, Outer(0), "下载此视频"},
    // Queues the videos and adds the authors of addresses pasted or dropped in, many at once.
    {"按钮_添加链接", K::kButton, Outer(0), "添加链接…"},
    {"按钮3", K::kButton, Outer(0), "启动浏览器"},
    {"选择框_无界面", K::kCheckBox, Outer(0), "无界面模式"},
    {"选择框_嵌入软件", K::kCheckBox, Outer(0), "浏览器嵌入软件内"},
    {"标签_浏览器提示", K::kLabel, Outer(0), "启动前请关闭以前启动过的浏览器"},
    {"选择夹1", K::kTabControl, Outer(0), "", kInnerPages},

    // 监控作者功能
    {"标签1监控作者列表", K::kLabel, Inner(0), "监控作者列表（一行一个）"},
    {"编辑框_网址list", K::kEditBox, Inner(0), "", {}, true},
    {"按钮9", K::kButton, Inner(0), "去重"},
    {"按钮_开始", K::kButton, Inner(0), "开始监控"},
    {"按钮8", K::kButton, Inner(0), "监控下载本页作者小视屏"},
    {"分组框7", K::kGroupBox, Inner(0), "监控范围"},
    {"单选框_监控30", K::kRadioButton, Inner(0, "分组框7"), "只监控最新的30个视频"},
    {"单选框_监控所有", K::kRadioButton, Inner(0, "分组框7"),
     "监控作者所有视频（第一次监控会下载作者所有视频）"},
    // Visits the authors by how often they post instead of in list order; the label below
    // it then names the next ones and their estimated videos a day.
    {"选择框_按频率监控", K::kCheckBox, Inner(0), "按更新频率优先监控（作者多时更快发现新视频）"},
    {"标签_监控预告", K::kLabel, Inner(0), ""},
    {"选择框_输出日志", K::kCheckBox, Inner(0), "输出日志      正在监控第          个账号"},
    {"编辑框_监控位置", K::kEditBox, Inner(0), "1"},
    {"编辑框_日志", K::kEditBox, Inner(0), "", {}, true},
    {"标签_组件更新", K::kLabel, Inner(0), ""},
    {"进度条1", K::kProgressBar, Inner(0), ""},

    // 设置
    {"按钮_初始化", K::kButton, Inner(1), "重新初始化浏览器"},
    {"分组框15", K::kGroupBox, Inner(1), "浏览器路径"},
    {"编辑框_google", K::kEditBox, Inner(1, "分组框15"), ""},
    {"标签3", K::kLabel, Inner(1), "每个账号之间间隔毫秒："},
    {"编辑框1账号间隔", K::kEditBox, Inner(1), "10000"},
    {"标签4", K::kLabel, Inner(1), "每个视频之间间隔毫秒："},
    {"编辑框2视频间隔", K::kEditBox, Inner(1), "3000"},
    {"分组框2", K::kGroupBox, Inner(1), "开发中：监控作者视频范围"},
    {"选择框_监控长视频", K::kCheckBox, Inner(1, "分组框2"), "监控长视频"},
    {"选择框_监控小视频", K::kCheckBox, Inner(1, "分组框2"),
     "监控竖版小视频（抖音同步过来的视频）"},

    // 搜索和类目监控
    {"分组框8", K::kGroupBox, Inner(2), "监控关键词页面，以下是示例"},
    {"编辑框_关键词页面", K::kEditBox, Inner(2, "分组框8"),
     "https://{SiteHost}/search/%E7%8E%8B%E8%80%85/"
     "?logTag=d7a5ba2d6bd7a1a1bf59&keyword=%E7%8E%8B%E8%80%85"},
    {"标签7", K::kLabel, Inner(2, "分组框8"),
     "自动监控关键词页面，最多采集              页，刷新间隔                秒"},
    {"编辑框_关键词监控深度", K::kEditBox, Inner(2, "分组框8"), "3"},
    {"编辑框_关键词刷新间隔秒", K::kEditBox, Inner(2, "分组框8"), "6"},
    {"按钮_监控关键词", K::kButton, Inner(2, "分组框8"), "开始监控关键词"},
    {"分组框_监控类目", K::kGroupBox, Inner(2), "监控类目- 分类 页面"},
    {"编辑框_分类url", K::kEditBox, Inner(2, "分组框_监控类目"),
     "https://{SiteHost}/channel/youxi/"},
    {"标签5", K::kLabel, Inner(2, "分组框_监控类目"),
     "自动一直监控类目类目列表，刷新间隔               秒，监控页数："},
    {"编辑框_监控间隔时间", K::kEditBox, Inner(2, "分组框_监控类目"), "6"},
    {"编辑框_监控深度", K::kEditBox, Inner(2, "分组框_监控类目"), "6"},
    {"按钮_监控类目", K::kButton, Inner(2, "分组框_监控类目"), "开始监控类目"},

    // 视频下载任务
    {"标签10", K::kLabel, Inner(3), "列表上点右键，包含常用功能"},
    {"按钮_下载", K::kButton, Inner(3), "开始下载"},
    {"超级列表框1", K::kListView, Inner(3), "", kDownloadColumns, false, "下载菜单"},
    {"分组框10", K::kGroupBox, Inner(3), "检测是否有雷同内容"},
    {"标签14", K::kLabel, Inner(3, "分组框10"), "有雷同的视频不下载"},
    {"选择框_雷同检测_好看视频", K::kCheckBox, Inner(3, "分组框10"), "检测好看视频"},
    {"选择框_雷同检测_优酷", K::kCheckBox, Inner(3, "分组框10"), "检测优酷"},
    {"选择框_雷同检测_腾讯视频", K::kCheckBox, Inner(3, "分组框10"), "检测腾讯视频"},
    {"选择框_作者昵称", K::kCheckBox, Inner(3), "按照作者昵称分文件夹下载"},
    {"标签_下载提示", K::kLabel, Inner(3), "0"},

    // 浏览器
    {"外形框1", K::kFrame, Inner(4), ""},

    // 批量类目下载（推荐）
    {"透明标签2", K::kLabel, Outer(1),
     "不借助浏览器模拟，直接选择类目，批量下载，请选择需要采集的类目："},
    {"组合框1", K::kComboBox, Outer(1), "", kFeedCategories},
    {"按钮_开始采集", K::kButton, Outer(1), "开始采集"},
    {"超级列表框2", K::kListView, Outer(1), "", kFeedColumns, false, "采集列表菜单"},
    {"按钮_开始下载", K::kButton, Outer(1), "开始下载"},
    {"标签8", K::kLabel, Outer(1), "下载默认类目，和模拟模式设置下载类目一样"},

    // 通用设置
    {"分组框3", K::kGroupBox, Outer(2), "下载设置："},
    {"标签6", K::kLabel, Outer(2, "分组框3"), "单视频下载线程数："},
    {"编辑框1线程数", K::kEditBox, Outer(2, "分组框3"), "3"},
    {"标签9", K::kLabel, Outer(2, "分组框3"), "同时下载视频数："},
    {"编辑框_同时下载数量", K::kEditBox, Outer(2, "分组框3"), "2"},
    {"选择框_磁盘不足告警", K::kCheckBox, Outer(2, "分组框3"),
     "磁盘空间不足               M自动暂停"},
    {"编辑框_空间容量限制", K::kEditBox, Outer(2, "分组框3"), "800M"},
    {"按钮6", K::kButton, Outer(2, "分组框3"), "清理下载缓存"},
    {"选择框_云端去重", K::kCheckBox, Outer(2, "分组框3"),
     "启用云端去重功能（只要是任何软件用户，下载过的，都不再下载）"},
    {"标签1", K::kLabel, Outer(2), "下载视频保存文件夹:"},
    {"编辑框_保存目录", K::kEditBox, Outer(2), ""},
    {"按钮12", K::kButton, Outer(2), "浏览"},
    {"按钮1", K::kButton, Outer(2), "保存配置"},
    {"按钮7", K::kButton, Outer(2), "重新初始化下载引擎"},
    {"标签_发布百家", K::kLabel, Outer(2),
     "我们大可以活成我们自己，活得更本色一点，活得更真实一些，反正还是会有人喜欢你，有人不喜欢你。"
     "但至少你会更喜欢你自己。"},

    // 作者筛选器
    {"单选框_关键词", K::kRadioButton, Outer(3), "关键词搜索"},
    {"单选框4", K::kRadioButton, Outer(3), "类目搜索"},
    {"分组框4", K::kGroupBox, Outer(3), "关键词搜索"},
    {"编辑框_采集关键词", K::kEditBox, Outer(3, "分组框4"), "王者荣耀\r\n吃鸡", {}, true},
    {"单选框_标题", K::kRadioButton, Outer(3, "分组框4"), "视频标题"},
    {"单选框_昵称", K::kRadioButton, Outer(3, "分组框4"), "用户昵称"},
    {"分组框1", K::kGroupBox, Outer(3), "类目搜索（输入主页地址）"},
    {"编辑框_类目",
     K::kEditBox,
     Outer(3, "分组框1"),
     "https://{SiteHost}/channel/yinyue/\r\nhttps://{SiteHost}/channel/youxi/",
     {},
     true},
    {"分组框9", K::kGroupBox, Outer(3), "内容过滤"},
    {"标签13", K::kLabel, Outer(3, "分组框9"), "粉丝大于："},
    {"编辑框7", K::kEditBox, Outer(3, "分组框9"), "1000"},
    {"标签12", K::kLabel, Outer(3, "分组框9"), "采集页数："},
    {"编辑框_页码", K::kEditBox, Outer(3, "分组框9"), "10"},
    {"标签11", K::kLabel, Outer(3, "分组框9"), "视频数量："},
    {"编辑框6", K::kEditBox, Outer(3, "分组框9"), "100"},
    {"选择框_好看视频", K::kCheckBox, Outer(3, "分组框9"), "检测好看视频"},
    {"按钮10", K::kButton, Outer(3), "开始检测"},
    {"超级列表框_筛选", K::kListView, Outer(3), "", kAuthorColumns, false, "作者筛选菜单"},
    {"按钮_导出", K::kButton, Outer(3), "导出数据"},
    {"选择框_读取信息", K::kCheckBox, Outer(3), "数据采集时，自动检查作者信息"},
    {"选择框_自动导出", K::kCheckBox, Outer(3), "采集完自动导出"},
    {"按钮13", K::kButton, Outer(3), "采集作者详细信息"},
};

}  // namespace inventory

// Every control of the main window, in the order the window lays them out.
constexpr std::span<const ControlSpec> MainWindowControls() {
    return inventory::kControls;
}

// The control named `name`, or nullptr.
const ControlSpec* FindControl(std::string_view name);

inline constexpr std::string_view kWindowCaption = "Corvanev9.3";
inline constexpr int kWindowWidth = 1029;
inline constexpr int kWindowHeight = 672;
inline constexpr int kWindowLeft = 50;
inline constexpr int kWindowTop = 50;

}  // namespace corvane::form
