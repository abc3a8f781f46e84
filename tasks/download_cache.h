#pragma once

#include "form/app_context.h"
#include "tasks/download_activity.h"

namespace corvane::tasks {

// The downloader's files in bin/ beside an output X.mp4: the partial download, the record
// of what it was downloaded from and which parts are missing, and the lock only one
// downloader of X.mp4 holds at a time.
inline constexpr std::string_view kPartSuffix = ".part";
inline constexpr std::string_view kPartStateSuffix = ".part.state";
inline constexpr std::string_view kLockSuffix = ".lock";

// ClearDownloadCache (按钮6, and the disk guard while space is short): the one thing that
// throws partial downloads away. Partial files and their records are deleted for good,
// since a trash on the same disk would free nothing; finished videos left in bin/ go to
// the trash, and so do finished picture and sound parts a failed join left. Files of an output stay
// while a worker of this program downloads it or another process holds its lock. Logs
// "缓存清理完毕", or what could not be removed.
void ClearDownloadCache(form::AppContext& context, const DownloadActivity& activity);

}  // namespace corvane::tasks
