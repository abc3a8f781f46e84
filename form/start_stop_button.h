#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "form/app_context.h"
#include "form/worker.h"
#include "form/worker_group.h"

namespace corvane::form {

// What a click on a Start/Stop button did.
struct StartStopClick {
    bool started = false;  // the click started the worker
    bool stopped = false;  // the click asked the worker to stop
    std::string failure;   // neither: the click meant to start it and got no thread, why
};

// A Start/Stop button keeps its state in its caption: a click while the caption equals
// `startText` starts `routine` on a worker kept in `slot` and shows `stopText`; a click on
// any other caption stops the slot's worker and shows `startText` again. A start that gets
// no thread shows `startText` again and logs why.
StartStopClick ClickStartStopButton(AppContext& context, ControlName button,
                                    std::string_view startText, std::string_view stopText,
                                    WorkerSlot& slot, WorkerRoutine routine,
                                    std::uint32_t argument = 0);

// The same for an owner that keeps every worker its button started until it has ended:
// the stop click stops them all.
StartStopClick ClickStartStopButton(AppContext& context, ControlName button,
                                    std::string_view startText, std::string_view stopText,
                                    WorkerGroup& workers, WorkerRoutine routine,
                                    std::uint32_t argument = 0);

}  // namespace corvane::form
