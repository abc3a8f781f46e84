#include "form/start_stop_button.h"

#include <string>
#include <utility>

namespace corvane::form {

namespace {

// `start(routine, argument)` makes the worker and keeps it; `stop()` stops what the button
// started.
template <typename Start, typename Stop>
StartStopClick Click(AppContext& context, ControlName button, std::string_view startText,
                     std::string_view stopText, Start&& start, Stop&& stop) {
    FormModel& form = context.Form();
    StartStopClick click;
    // The caption flips before the worker starts, so a worker that ends at once may set
    // its own caption without being overwritten.
    if (form.CompareAndSetText(button, startText, std::string(stopText))) {
        WorkerStart worker = start();
        if (worker.Started()) {
            click.started = true;
            return click;
        }
        // Nothing runs that would ever set the caption back: the next click must start.
        form.CompareAndSetText(button, stopText, std::string(startText));
        context.AppendLog(WorkerStartFailureText(worker.failure));
        click.failure = std::move(worker.failure);
        return click;
    }
    stop();
    form.SetText(button, std::string(startText));
    click.stopped = true;
    return click;
}

}  // namespace

StartStopClick ClickStartStopButton(AppContext& context, ControlName button,
                                    std::string_view startText, std::string_view stopText,
                                    WorkerSlot& slot, WorkerRoutine routine,
                                    std::uint32_t argument) {
    return Click(
        context, button, startText, stopText,
        [&] {
            WorkerStart start = StartWorker(std::move(routine), argument);
            if (start.Started()) {
                slot.Set(start.worker);
            }
            return start;
        },
        [&] { StopWorker(slot.Get()); });
}

StartStopClick ClickStartStopButton(AppContext& context, ControlName button,
                                    std::string_view startText, std::string_view stopText,
                                    WorkerGroup& workers, WorkerRoutine routine,
                                    std::uint32_t argument) {
    return Click(
        context, button, startText, stopText,
        [&] { return workers.Start(std::move(routine), argument); }, [&] { workers.StopAll(); });
}

}  // namespace corvane::form
