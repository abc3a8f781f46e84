#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/control_name.h"

namespace corvane::app {

// What a run without a window can be asked to do: each job is what one start button (or,
// for downloads, the start buttons of both lists) starts in the window.
enum class ServiceJob { kMonitor, kKeywords, kChannel, kFeed, kDownload };

// The jobs as the command line names them, in the order they are started.
inline constexpr std::string_view kServiceJobNames[] = {"monitor", "keywords", "channel", "feed",
                                                        "download"};

std::string_view JobName(ServiceJob job);

struct ParsedJobs {
    std::vector<ServiceJob> jobs;  // in start order, each once
    std::string error;             // one line when the list names no job or an unknown one
};

// Reads a comma-separated list such as "monitor,download". Jobs come back in start order,
// whatever order they were named in, so a monitor is running before downloads begin.
ParsedJobs ParseServiceJobs(std::string_view list);

// A start button and the caption it shows while its job is not running.
struct JobButton {
    form::ControlName button;
    std::string_view startCaption;
};

// The buttons a job is started (and stopped) with.
std::vector<JobButton> ButtonsOf(ServiceJob job);

// True for the jobs that read the site through the browser. Downloads do: a video whose
// media the article API does not give is read from its page.
bool NeedsBrowser(ServiceJob job);

}  // namespace corvane::app
