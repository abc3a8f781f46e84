#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "form/control_name.h"
#include "form/form_model.h"
#include "form/keyed_row.h"
#include "form/list_vocabulary.h"

namespace corvane::tasks {

// A download as the scheduler claimed it: what the worker needs of its row, copied in the
// same step that marked the row "下载中". The worker never reads the list again, so a list
// cleared or reloaded meanwhile cannot give it another video's title, cover or folder.
struct ClaimedDownload {
    std::size_t row = 0;  // where the row was when claimed; it may move afterwards
    std::string articleId;
    std::string mediaId;
    std::string title;
    std::string cover;
    std::string nickname;  // empty in the feed list, which has no author column

    static ClaimedDownload FromCells(std::size_t row, const std::vector<std::string>& cells) {
        namespace columns = form::download_columns;
        const auto cell = [&cells](std::size_t column) {
            return column < cells.size() ? cells[column] : std::string();
        };
        // The feed list is one column narrower: its last column is 进度, not 视频作者.
        const bool hasNickname = cells.size() > columns::kDownloadProgress;
        return {row,
                cell(columns::kArticleId),
                cell(columns::kMediaId),
                cell(columns::kTitle),
                cell(columns::kCover),
                hasNickname ? cell(columns::kNickname) : std::string()};
    }
};

// A worker's way back to its row: the row holding the same article id, wherever it is by
// now; a row that is gone is left alone.
class ClaimedRow : public form::KeyedRow {
public:
    ClaimedRow(form::FormModel& form, form::ControlName list, const ClaimedDownload& download)
        : KeyedRow(form, list, form::download_columns::kArticleId, download.articleId,
                   download.row) {}
};

}  // namespace corvane::tasks
