#pragma once

#include <cstddef>
#include <optional>
#include <ranges>
#include <string_view>

#include "form/control_inventory.h"

namespace corvane::form {

namespace control_name_detail {

// Not constexpr on purpose: reaching it while the compiler checks a name makes the
// misspelt name a compile error that names this function.
void UnknownControlName();

// Index in MainWindowControls().
constexpr std::optional<std::size_t> ControlIndexOf(std::string_view name) {
    auto controls = MainWindowControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

// Commands are numbered after the controls: first every control, then the items of the
// pop-up menus in inventory order. A caption that more than one menu shows names no command
// by itself: each menu's item is its own command (CommandName::MenuItem), since it acts on
// its menu's list.
constexpr std::optional<std::size_t> CommandIndexOf(std::string_view name) {
    if (std::optional<std::size_t> control = ControlIndexOf(name)) {
        return control;
    }
    std::optional<std::size_t> found;
    std::size_t next = MainWindowControls().size();
    for (const ControlSpec& spec : MainWindowControls()) {
        if (spec.kind != ControlKind::kPopupMenu) {
            continue;
        }
        for (std::string_view item : spec.items) {
            if (item == name) {
                if (found) {
                    return std::nullopt;
                }
                found = next;
            }
            ++next;
        }
    }
    return found;
}

// The command of the item `item` of the pop-up menu `menu`.
constexpr std::optional<std::size_t> MenuItemIndexOf(std::string_view menu, std::string_view item) {
    std::size_t next = MainWindowControls().size();
    for (const ControlSpec& spec : MainWindowControls()) {
        if (spec.kind != ControlKind::kPopupMenu) {
            continue;
        }
        for (std::string_view candidate : spec.items) {
            if (spec.name == menu && candidate == item) {
                return next;
            }
            ++next;
        }
    }
    return std::nullopt;
}

consteval std::size_t IndexOrFail(std::optional<std::size_t> index) {
    if (!index) {
        UnknownControlName();
    }
    return index.value_or(0);
}

}  // namespace control_name_detail

// A control of the main window, checked against the inventory where it is written:
// `ControlName("编辑框_保存目录")` compiles, a misspelt name does not. Names that come
// from files (the settings) go through Find.
class ControlName {
public:
    consteval ControlName(const char* name)  // NOLINT: literals convert implicitly
        : index_(control_name_detail::IndexOrFail(control_name_detail::ControlIndexOf(name))) {}

    // The control called `name`, or nullopt when the window has none.
    static std::optional<ControlName> Find(std::string_view name) {
        std::optional<std::size_t> index = control_name_detail::ControlIndexOf(name);
        if (!index) {
            return std::nullopt;
        }
        return ControlName(*index);
    }
    // The control at `index` of MainWindowControls(), for code that walks the inventory.
    static constexpr ControlName AtIndex(std::size_t index) { return ControlName(index); }

    constexpr std::size_t Index() const { return index_; }
    constexpr const ControlSpec& Spec() const { return MainWindowControls()[index_]; }
    constexpr std::string_view Name() const { return Spec().name; }

    friend constexpr bool operator==(ControlName, ControlName) = default;

private:
    explicit constexpr ControlName(std::size_t index) : index_(index) {}

    std::size_t index_;
};

// Every control of the inventory as a ControlName, in inventory order.
inline auto AllControls() {
    return std::views::iota(std::size_t{0}, MainWindowControls().size()) |
           std::views::transform(&ControlName::AtIndex);
}

// What a click runs: a control by its name (buttons, and labels that act on a click) or
// an item of a pop-up menu by its caption ("加载本地任务") or by menu and caption,
// checked where it is written.
class CommandName {
public:
    consteval CommandName(const char* name)  // NOLINT: literals convert implicitly
        : index_(control_name_detail::IndexOrFail(control_name_detail::CommandIndexOf(name))) {}
    constexpr CommandName(ControlName control) : index_(control.Index()) {}  // NOLINT

    // The command called `name` (a control name or a menu item's caption), or nullopt.
    static std::optional<CommandName> Find(std::string_view name) {
        std::optional<std::size_t> index = control_name_detail::CommandIndexOf(name);
        if (!index) {
            return std::nullopt;
        }
        return CommandName(*index);
    }

    // The item `item` of the pop-up menu `menu`, checked where it is written.
    static consteval CommandName MenuItem(const char* menu, const char* item) {
        return CommandName(
            control_name_detail::IndexOrFail(control_name_detail::MenuItemIndexOf(menu, item)));
    }
    static std::optional<CommandName> FindMenuItem(std::string_view menu, std::string_view item) {
        std::optional<std::size_t> index = control_name_detail::MenuItemIndexOf(menu, item);
        if (!index) {
            return std::nullopt;
        }
        return CommandName(*index);
    }

    // How many commands there are: every control and every menu item.
    static constexpr std::size_t Count() {
        std::size_t count = MainWindowControls().size();
        for (const ControlSpec& spec : MainWindowControls()) {
            if (spec.kind == ControlKind::kPopupMenu) {
                count += spec.items.size();
            }
        }
        return count;
    }

    constexpr std::size_t Index() const { return index_; }

    friend constexpr bool operator==(CommandName, CommandName) = default;

private:
    explicit constexpr CommandName(std::size_t index) : index_(index) {}

    std::size_t index_;
};

}  // namespace corvane::form
