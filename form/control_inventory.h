#pragma once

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

// Every control of the main window, in the order the window lays them out.
std::span<const ControlSpec> MainWindowControls();

// The control named `name`, or nullptr.
const ControlSpec* FindControl(std::string_view name);

inline constexpr std::string_view kWindowCaption = "Corvanev9.3";
inline constexpr int kWindowWidth = 1029;
inline constexpr int kWindowHeight = 672;
inline constexpr int kWindowLeft = 50;
inline constexpr int kWindowTop = 50;

}  // namespace corvane::form
