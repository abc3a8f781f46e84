#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/control_name.h"
#include "form/form_model.h"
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

// A worker's way back to its row: found by its article id wherever it is by now, and left
// alone once the list no longer holds it. Only its own worker uses it, but from the
// downloader's output handler too, hence the atomic hint.
class ClaimedRow {
public:
    ClaimedRow(form::FormModel& form, form::ControlName list, const ClaimedDownload& download)
        : form_(form), list_(list), articleId_(download.articleId), hint_(download.row) {}

    // False when no row of the list holds the video any more.
    bool Set(std::size_t column, std::string text) {
        return Remember(form_.SetCellOfKey(list_, form::download_columns::kArticleId, articleId_,
                                           hint_.load(), column, std::move(text)));
    }
    bool CompareAndSet(std::size_t column, std::string_view expected, std::string text) {
        return Remember(form_.SetCellOfKey(list_, form::download_columns::kArticleId, articleId_,
                                           hint_.load(), column, std::move(text), expected));
    }

private:
    bool Remember(std::optional<std::size_t> row) {
        if (row) {
            hint_.store(*row);
        }
        return row.has_value();
    }

    form::FormModel& form_;
    form::ControlName list_;
    std::string articleId_;
    std::atomic<std::size_t> hint_;
};

}  // namespace corvane::tasks
