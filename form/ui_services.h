#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::form {

// What the program asks of the desktop besides its controls. The Qt view implements it;
// tests use RecordingUiServices. Callable from any thread.
class UiServices {
public:
    virtual ~UiServices() = default;

    // A message box with an OK button, owned by the main window; returns when dismissed.
    virtual void ShowMessage(std::string_view text) = 0;
    virtual void SetClipboardText(std::string_view text) = 0;
    // The folder picker; nullopt when cancelled.
    virtual std::optional<std::string> PickFolder(std::string_view title,
                                                  const std::filesystem::path& preselected) = 0;
    // Shows a pop-up menu of the inventory at the mouse position; the chosen item's
    // command runs on the window's thread.
    virtual void ShowPopupMenu(std::string_view menu) = 0;
    // Opens a file with the application the desktop associates with it.
    virtual bool OpenWithApplication(const std::filesystem::path& file) = 0;
};

}  // namespace corvane::form
