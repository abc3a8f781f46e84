#include "app/qt/button_mnemonics.h"

namespace corvane::app::qt {

namespace {

struct Mnemonic {
    std::string_view control;
    char key;
};

// Buttons shown together never share a key: a page's buttons, the collect page's buttons
// above the inner pages, and the close button on the tab row.
constexpr Mnemonic kMnemonics[] = {
    {"按钮3", 'L'},          // 启动浏览器
    {"按钮_开始", 'M'},      // 开始监控
    {"按钮_下载", 'D'},      // 开始下载, the video list's
    {"按钮_开始采集", 'C'},  // 开始采集
    {"按钮_开始下载", 'D'},  // 开始下载, the feed list's
    {"按钮1", 'S'},          // 保存配置
    {"按钮10", 'T'},         // 开始检测
    {"按钮_导出", 'E'},      // 导出数据
};

}  // namespace

QChar MnemonicOf(std::string_view control) {
    for (const Mnemonic& mnemonic : kMnemonics) {
        if (mnemonic.control == control) {
            return QLatin1Char(mnemonic.key);
        }
    }
    return {};
}

QString WithMnemonic(std::string_view control, const QString& shown) {
    const QChar key = MnemonicOf(control);
    if (key.isNull() || shown.isEmpty()) {
        return shown;
    }
    return shown + QStringLiteral("(&") + key + QLatin1Char(')');
}

}  // namespace corvane::app::qt
