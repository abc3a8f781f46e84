/*
 * Observes the form and passes the changes that matter to a NotificationDigest, which decides when
 * to tell the user. Registration lasts as long as the object, so the form and the digest must both
 * outlive it. Each callback first filters by control, list or column and ignores the rest.
 */
#include "app/notification_watch.h"

#include <utility>

#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "form/site_change_notice.h"

namespace corvane::app {

namespace {
using form::controls::kDownloadList;
using form::controls::kFeedList;
using form::controls::kStatusBar;
namespace status = form::download_status;
}  // namespace

NotificationWatch::NotificationWatch(form::FormModel& form, NotificationDigest& digest,
                                     std::function<bool()> loadingTasks)
    : form_(form), digest_(digest), loadingTasks_(std::move(loadingTasks)) {
    form_.AddObserver(this);
}

NotificationWatch::~NotificationWatch() {
    form_.RemoveObserver(this);
}

void NotificationWatch::ControlChanged(std::size_t control, form::ControlProperty property) {
    if (control != kStatusBar.Index() || property != form::ControlProperty::kText) {
        return;
    }
    std::string text = form_.TextAt(control);
    if (text.starts_with(form::kSiteChangedMark)) {
        digest_.SiteChanged(std::move(text));
    }
}

void NotificationWatch::RowsInserted(std::size_t list, std::size_t, std::size_t count) {
    // An empty loadingTasks_ is tested first because calling it would throw; without one, every
    // inserted row counts as new.
    if (list == kDownloadList.Index() && !(loadingTasks_ && loadingTasks_())) {
        digest_.VideosQueued(static_cast<int>(count));
    }
}

void NotificationWatch::CellChanged(std::size_t list, std::size_t row, std::size_t column) {
    // Feed downloads count as finished or failed like those of the download list, though rows
    // added to the feed list are not counted as queued.
    if ((list != kDownloadList.Index() && list != kFeedList.Index()) ||
        column != form::download_columns::kStatus) {
        return;
    }
    // Read after the change: a cell rewritten meanwhile is counted by what it says now.
    const std::string cell = form_.CellAt(list, row, column);
    if (cell == status::kDone) {
        digest_.DownloadFinished();
    } else if (cell == status::kFailed) {
        digest_.DownloadFailed();
    }
}

}  // namespace corvane::app
