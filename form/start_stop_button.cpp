#include "form/start_stop_button.h"

#include <string>

namespace corvane::form {

bool ClickStartStopButton(FormModel& form, ControlName button, std::string_view startText,
                          std::string_view stopText, WorkerSlot& slot, WorkerRoutine routine,
                          std::uint32_t argument) {
    // The caption flips before the worker starts, so a worker that ends at once may set
    // its own caption without being overwritten.
    if (form.CompareAndSetText(button, startText, std::string(stopText))) {
        slot.Set(StartWorker(std::move(routine), argument));
        return true;
    }
    StopWorker(slot.Get());
    form.SetText(button, std::string(startText));
    return false;
}

}  // namespace corvane::form
