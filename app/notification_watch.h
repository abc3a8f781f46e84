#pragma once

#include <functional>

#include "app/notification_digest.h"
#include "form/form_model.h"

namespace corvane::app {

// Turns what the jobs write into the window into events for a digest: a row added to the
// download list is a queued video, a status cell turning "完成" or "失败" a finished or
// failed download, a status bar that starts with "网站可能已改版：" a warning. Watching
// the form keeps the jobs themselves unaware of notifications.
class NotificationWatch final : public form::FormObserver {
public:
    // `loadingTasks`: true while the list is filled from the task files on the disk, whose
    // rows are not new.
    NotificationWatch(form::FormModel& form, NotificationDigest& digest,
                      std::function<bool()> loadingTasks);
    ~NotificationWatch() override;
    NotificationWatch(const NotificationWatch&) = delete;
    NotificationWatch& operator=(const NotificationWatch&) = delete;

    void ControlChanged(std::size_t control, form::ControlProperty property) override;
    void RowsInserted(std::size_t list, std::size_t first, std::size_t count) override;
    void CellChanged(std::size_t list, std::size_t row, std::size_t column) override;

private:
    form::FormModel& form_;
    NotificationDigest& digest_;
    std::function<bool()> loadingTasks_;
};

}  // namespace corvane::app
