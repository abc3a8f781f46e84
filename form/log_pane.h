#pragma once

#include <mutex>
#include <string_view>

#include "form/form_model.h"

namespace corvane::form {

// The log pane 编辑框_日志, written only while 选择框_输出日志 is checked. Once the pane
// holds more than 500 bytes (counted as GBK, as the window's text always was) it is
// emptied wholesale before the next line, so it never grows with run time.
class LogPane {
public:
    explicit LogPane(FormModel& form) : form_(form) {}

    void AppendLog(std::string_view text);

    // LogLock: makes the check, the emptying and the append one step. Recursive, as a
    // critical section is, so a log line may be written while it is held.
    std::recursive_mutex& LogLock() { return lock_; }

    static constexpr std::size_t kMaxPaneBytes = 500;

private:
    FormModel& form_;
    std::recursive_mutex lock_;
};

}  // namespace corvane::form
