#pragma once

#include <vector>

#include <QObject>

#include "form/form_model.h"

class QLineEdit;

namespace corvane::app::qt {

class ControlWidgets;

// What the two download lists (the video list and the feed list) add to the window for
// the keyboard and for long lists:
// - a filter box above each list, "筛选：标题、作者或状态", showing only the rows whose
//   title, author or status contains its text (the form model and its counts keep every
//   row);
// - Delete on a list with a selected row runs the list menu's command that removes rows;
// - F5 starts the downloads of the list shown (its "开始下载" button; a running download
//   is not stopped by it);
// - Ctrl+F moves to the filter box of the list shown.
// The keys belong to the list's page: on other pages (the embedded browser's) they are
// left to whoever has the focus.
class DownloadListTools final : public QObject {
    Q_OBJECT

public:
    // The lists must already be placed in their pages' layouts.
    DownloadListTools(form::FormModel& form, const ControlWidgets& controls,
                      QObject* parent = nullptr);

    // The filter box above `list`, or nullptr for a list without one.
    QLineEdit* FilterBox(form::ControlName list) const;

private:
    struct ListTools {
        form::ControlName list;
        form::ControlName startButton;
        QLineEdit* filter = nullptr;
    };

    void SetUp(ListTools& tools, const ControlWidgets& controls);
    void StartDownloads(form::ControlName button);

    form::FormModel& form_;
    std::vector<ListTools> lists_;
};

}  // namespace corvane::app::qt
