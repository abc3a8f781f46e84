#include "app/qt/list_table_model.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "app/qt/qt_text.h"
#include "util/text.h"

namespace corvane::app::qt {

namespace {

// Characters of a cell the view lays out at most.
constexpr std::size_t kShownCharacters = 1000;

// A failed row's status cell tells why in its tooltip: the reason is in "进度".
constexpr std::string_view kStatusHeader = "状态";
constexpr std::string_view kProgressHeader = "进度";
constexpr std::string_view kFailedStatus = "失败";

int ColumnOf(form::ControlName list, std::string_view header) {
    const auto& columns = list.Spec().items;
    const auto found = std::find(columns.begin(), columns.end(), header);
    return found == columns.end() ? -1 : static_cast<int>(found - columns.begin());
}

QString Shown(const std::string& cell) {
    // Laying out a title of megabytes (a hostile task file) would freeze the window; the
    // view shows the start of it, the form keeps it whole.
    const std::string_view shown = util::Utf8Prefix(cell, kShownCharacters);
    return shown.size() == cell.size() ? ToQString(cell) : ToQString(std::string(shown) + "…");
}

int ClampToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

}  // namespace

ListTableModel::ListTableModel(form::FormModel& form, form::ControlName list, QObject* parent)
    : QAbstractTableModel(parent),
      form_(form),
      list_(list.Index()),
      statusColumn_(ColumnOf(list, kStatusHeader)),
      progressColumn_(ColumnOf(list, kProgressHeader)),
      coalescer_(kCoalesceInterval, this) {
    for (std::string_view column : list.Spec().items) {
        headers_.append(ToQString(column));
    }
    shownRows_ = ClampToInt(form.RowCountAt(list_));
    connect(&coalescer_, &ChangeCoalescer::due, this, &ListTableModel::Flush);
    form_.AddObserver(this);
}

ListTableModel::~ListTableModel() {
    form_.RemoveObserver(this);
}

int ListTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int ListTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ListTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    // A row the view knows of may already be gone (cleared by a worker, reset pending):
    // the form model then answers the empty text until the next flush.
    const auto row = static_cast<std::size_t>(index.row());
    const std::string cell = form_.CellAt(list_, row, static_cast<std::size_t>(index.column()));
    if (role == Qt::ToolTipRole && index.column() == statusColumn_ && progressColumn_ >= 0 &&
        cell == kFailedStatus) {
        const std::string reason =
            form_.CellAt(list_, row, static_cast<std::size_t>(progressColumn_));
        if (!reason.empty()) {
            return Shown(reason);
        }
    }
    return Shown(cell);
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section >= 0 && section < headers_.size() ? QVariant(headers_[section]) : QVariant();
    }
    return section + 1;
}

void ListTableModel::Flush() {
    flushing_ = true;
    bool changed = false;
    const bool reset = resetPending_.exchange(false, std::memory_order_acq_rel);
    DirtyCells dirty;
    std::set<std::size_t> progressRows;
    {
        std::lock_guard lock(dirtyMutex_);
        dirty = std::exchange(dirty_, DirtyCells{});
        progressRows.swap(dirtyProgressRows_);
    }
    const int rows = ClampToInt(form_.RowCountAt(list_));
    if (reset || rows < shownRows_) {
        beginResetModel();
        shownRows_ = rows;
        endResetModel();
        changed = true;
    } else {
        if (dirty.any && shownRows_ > 0 && dirty.firstRow < static_cast<std::size_t>(shownRows_)) {
            // Rows appended in this batch are told as inserted; only rows the view
            // already had need repainting.
            const int lastRow = ClampToInt(std::min<std::size_t>(dirty.lastRow, shownRows_ - 1));
            emit dataChanged(index(ClampToInt(dirty.firstRow), ClampToInt(dirty.firstColumn)),
                             index(lastRow, ClampToInt(dirty.lastColumn)),
                             {Qt::DisplayRole, Qt::ToolTipRole});
            changed = true;
        }
        for (const std::size_t row : progressRows) {
            if (row >= static_cast<std::size_t>(shownRows_)) {
                break;  // appended in this batch, told as inserted below
            }
            const QModelIndex cell = index(ClampToInt(row), progressColumn_);
            emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole});
            changed = true;
        }
        if (rows > shownRows_) {
            beginInsertRows({}, shownRows_, rows - 1);
            shownRows_ = rows;
            endInsertRows();
            changed = true;
        }
    }
    flushing_ = false;
    if (changed) {
        emit flushed();
    }
}

void ListTableModel::RowsInserted(std::size_t list, std::size_t /*first*/, std::size_t /*count*/) {
    // The row count is read at the flush; only the wake-up is needed here.
    if (list == list_) {
        coalescer_.Poke();
    }
}

void ListTableModel::CellChanged(std::size_t list, std::size_t row, std::size_t column) {
    if (list != list_) {
        return;
    }
    {
        std::lock_guard lock(dirtyMutex_);
        if (static_cast<int>(column) == progressColumn_) {
            dirtyProgressRows_.insert(row);
        } else if (!dirty_.any) {
            dirty_ = {true, row, row, column, column};
        } else {
            dirty_.firstRow = std::min(dirty_.firstRow, row);
            dirty_.lastRow = std::max(dirty_.lastRow, row);
            dirty_.firstColumn = std::min(dirty_.firstColumn, column);
            dirty_.lastColumn = std::max(dirty_.lastColumn, column);
        }
    }
    coalescer_.Poke();
}

void ListTableModel::RowsReset(std::size_t list) {
    if (list == list_) {
        resetPending_.store(true, std::memory_order_release);
        coalescer_.Poke();
    }
}

}  // namespace corvane::app::qt
