/*
 * Keeps what the program asks of its UI in memory, where a test can read it back. Requests come in
 * through the UiServices overrides, and the Answer methods set what the folder picker and the open
 * request return. One mutex guards all of this state, so one thread may make requests while
 * another scripts answers or reads. The readers return copies, which stay valid after the lock is
 * released.
 */
#pragma once

#include <mutex>
#include <vector>

#include "form/ui_services.h"

namespace corvane::form {

// UiServices that remember every request and answer the folder picker from a script;
// for tests and for running the program's logic without a desktop.
class RecordingUiServices final : public UiServices {
public:
    void ShowMessage(std::string_view text) override {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(text);
    }
    void SetClipboardText(std::string_view text) override {
        std::lock_guard lock(mutex_);
        // Only the latest text is kept, while messages, menus and opened files pile up in call
        // order.
        clipboard_ = std::string(text);
    }
    std::optional<std::string> PickFolder(std::string_view title,
                                          const std::filesystem::path& preselected) override {
        std::lock_guard lock(mutex_);
        pickerTitle_ = std::string(title);
        pickerPreselected_ = preselected;
        // The answer isn't used up: two calls after one AnswerFolderPicker("a") both return "a".
        // Until one is set, the result is an empty optional.
        return folderAnswer_;
    }
    void ShowPopupMenu(std::string_view menu) override {
        std::lock_guard lock(mutex_);
        menus_.emplace_back(menu);
    }
    bool OpenWithApplication(const std::filesystem::path& file) override {
        std::lock_guard lock(mutex_);
        // Recorded before the answer is given, so a refused file also appears in Opened().
        opened_.push_back(file);
        return opens_;
    }

    // false: as a desktop without an application for the file (no file manager).
    void AnswerOpenWith(bool opens) {
        std::lock_guard lock(mutex_);
        opens_ = opens;
    }
    void AnswerFolderPicker(std::optional<std::string> answer) {
        std::lock_guard lock(mutex_);
        folderAnswer_ = std::move(answer);
    }
    std::vector<std::string> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::string Clipboard() const {
        std::lock_guard lock(mutex_);
        return clipboard_;
    }
    std::string PickerTitle() const {
        std::lock_guard lock(mutex_);
        return pickerTitle_;
    }
    std::filesystem::path PickerPreselected() const {
        std::lock_guard lock(mutex_);
        return pickerPreselected_;
    }
    std::vector<std::string> Menus() const {
        std::lock_guard lock(mutex_);
        return menus_;
    }
    std::vector<std::filesystem::path> Opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    std::string clipboard_;
    std::optional<std::string> folderAnswer_;
    std::string pickerTitle_;
    std::filesystem::path pickerPreselected_;
    std::vector<std::string> menus_;
    std::vector<std::filesystem::path> opened_;
    bool opens_ = true;
};

}  // namespace corvane::form
