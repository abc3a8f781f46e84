/*
 * Builds the status texts for the browser's start and loss; the ready and lost captions share one
 * tail of three numbers and differ only in their opening words.
 */
#include "session/session_captions.h"

namespace corvane::session {

namespace {

// Session 5, process 120 and mark 7 give "5  进程id：120  标示：7".
std::string Numbers(browser::SessionId session, browser::BrowserId process, std::int32_t mark) {
    return std::to_string(session) + "  进程id：" + std::to_string(process) + "  标示：" +
           std::to_string(mark);
}

}  // namespace

std::string ReadyCaption(browser::SessionId session, browser::BrowserId process,
                         std::int32_t mark) {
    return "浏览器已就绪，会话id：" + Numbers(session, process, mark);
}

std::string LostCaption(browser::SessionId session, browser::BrowserId process, std::int32_t mark) {
    return "浏览器断开，会话id：" + Numbers(session, process, mark);
}

std::string StartFailedCaption(const std::string& reason) {
    return "浏览器启动失败：" + reason;
}

std::string UnusableProgramCaption(const std::string& program) {
    return "找不到可运行的浏览器程序：" + program;
}

}  // namespace corvane::session
