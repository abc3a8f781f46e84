#pragma once

#include <functional>
#include <string_view>

#include "form/form_model.h"
#include "form/worker.h"

namespace corvane::form {

// A Start/Stop button keeps its state in its caption: a click while the caption equals
// `startText` starts `routine` on a worker kept in `slot` and shows `stopText`; a click on
// any other caption stops the slot's worker and shows `startText` again.
// Returns true when the click started the worker.
bool ClickStartStopButton(FormModel& form, ControlName button, std::string_view startText,
                          std::string_view stopText, WorkerSlot& slot, WorkerRoutine routine,
                          std::uint32_t argument = 0);

}  // namespace corvane::form
