#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "form/control_name.h"
#include "form/form_model.h"
#include "form/form_observer.h"

namespace corvane::form {

// Every line written to the log pane 编辑框_日志 while it is observed, also those the pane
// has emptied itself of since (it keeps only about 500 bytes). Lines are appended one
// at a time under the pane's lock, so each change holds the previous text plus a line, or
// the new line alone after the pane was emptied.
class LogLines final : public FormObserver {
public:
    explicit LogLines(FormModel& form) : form_(form) { form_.AddObserver(this); }
    ~LogLines() override { form_.RemoveObserver(this); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    void ControlChanged(std::size_t control, ControlProperty property) override {
        if (control != kLogPane.Index() || property != ControlProperty::kText) {
            return;
        }
        const std::string text = form_.Text(kLogPane);
        std::lock_guard lock(mutex_);
        std::string_view added = text;
        if (text.compare(0, shown_.size(), shown_) == 0) {
            added.remove_prefix(shown_.size());
        }
        for (auto end = added.find("\r\n"); end != std::string_view::npos;
             end = added.find("\r\n")) {
            lines_.emplace_back(added.substr(0, end));
            added.remove_prefix(end + 2);
        }
        shown_ = text;
    }

    std::vector<std::string> All() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Lines that begin with `prefix`.
    int Count(std::string_view prefix) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const auto& line) {
            return line.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    static constexpr ControlName kLogPane = "编辑框_日志";

    FormModel& form_;
    mutable std::mutex mutex_;
    std::string shown_;
    std::vector<std::string> lines_;
};

}  // namespace corvane::form
