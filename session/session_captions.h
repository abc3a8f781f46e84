#pragma once

#include <cstdint>
#include <string>

#include "browser/kit_types.h"

// What 标签_浏览器提示 says about the browser.
namespace corvane::session {

// "浏览器已就绪，会话id：" + session + "  进程id：" + process + "  标示：" + mark.
std::string ReadyCaption(browser::SessionId session, browser::BrowserId process, std::int32_t mark);
// "浏览器断开，会话id：" + session + "  进程id：" + process + "  标示：" + mark.
std::string LostCaption(browser::SessionId session, browser::BrowserId process, std::int32_t mark);
// A start that failed, with the kit's reason.
std::string StartFailedCaption(const std::string& reason);
// A browser program that cannot be run.
std::string UnusableProgramCaption(const std::string& program);

}  // namespace corvane::session
