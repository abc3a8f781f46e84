#pragma once

#include <string>

#include "form/form_model.h"

namespace corvane::app {

// What the window is busy with, read from the captions of its start buttons and the status
// cells of the download lists: the window keeps no other record of it.
struct Activity {
    bool monitoring = false;        // a monitor's start button shows its stop caption
    bool downloadsStarted = false;  // a download list's start button shows its stop caption
    int downloading = 0;            // rows whose status says "下载中"
    bool otherJob = false;          // any other start button shows its stop caption
};

Activity ReadActivity(const form::FormModel& form);

// The tray's tooltip: "监控中" while a monitor runs, "下载中 N" while downloads run,
// "空闲" otherwise.
std::string TrayStateText(const Activity& activity);

// True when closing the window would end something that runs: a job started by a button,
// or a download.
bool AnyJobRunning(const Activity& activity);

// Clicks each download list's start button that shows its start caption, as a person
// would; a button already running is left alone, so the click does not stop it.
void StartDownloads(form::FormModel& form);

// Clicks every start button that shows its stop caption, so each job stops the way its own
// button stops it.
void StopAllJobs(form::FormModel& form);

}  // namespace corvane::app
