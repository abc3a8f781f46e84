/*
 * Finds a control by exact name in a linear scan; the pointer returned leads into the static
 * table, so it stays valid.
 */
#include "form/control_inventory.h"

#include <algorithm>
#include <array>

namespace corvane::form {

const ControlSpec* FindControl(std::string_view name) {
    auto controls = MainWindowControls();
    auto found = std::find_if(controls.begin(), controls.end(),
                              [name](const ControlSpec& spec) { return spec.name == name; });
    return found == controls.end() ? nullptr : &*found;
}

}  // namespace corvane::form
