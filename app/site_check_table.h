#pragma once

#include <string>
#include <vector>

namespace corvane::app {

// What one reading rule of the program found when tried once against the configured site.
struct SiteCheckRow {
    std::string rule;  // what is read, as the user knows it: "作者页作品列表"
    std::string page;  // the address tried; empty when the rule could not be tried
    bool found = false;
    int count = 0;  // what the rule reads and found: videos, cards, streams, feed items
    // How the rule found it ("视频页数据"), or what was missing or kept it from being tried
    // ("未配置", "15秒内没有作品列表回答：…").
    std::string wayOrMissing;
};

// The rows that found nothing.
int NotFoundCount(const std::vector<SiteCheckRow>& rows);

// The table a user attaches to a report: a header line and one line per row, columns
// 规则 | 页面 | 结果 | 方式或缺少 separated by " | " and padded to line up in a terminal
// (a Chinese character takes two columns), then "全部找到" or "N 项未找到". Every line
// ends with "\n"; a rule that was not tried shows "-" as its page.
std::string SiteCheckTable(const std::vector<SiteCheckRow>& rows);

}  // namespace corvane::app
