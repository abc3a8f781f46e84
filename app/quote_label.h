#pragma once

#include "form/app_context.h"
#include "form/worker.h"

namespace corvane::app {

// 标签_发布百家: a left press fetches one quote as plain text from the configured quote
// service and shows it as the label's caption; a failed request leaves the label empty.
class QuoteLabel {
public:
    explicit QuoteLabel(form::AppContext& context) : context_(context) {}

    void RegisterCommand();
    // The fetch itself, on the calling thread.
    void FetchQuote();

private:
    form::AppContext& context_;
    form::WorkerSlot slot_;
};

}  // namespace corvane::app
