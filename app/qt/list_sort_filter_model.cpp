#include "app/qt/list_sort_filter_model.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/qt/qt_text.h"
#include "form/control_inventory.h"
#include "form/list_vocabulary.h"

namespace corvane::app::qt {

namespace {

int ColumnOf(form::ControlName list, std::initializer_list<std::string_view> headers) {
    const auto& columns = list.Spec().items;
    for (std::string_view header : headers) {
        const auto found = std::find(columns.begin(), columns.end(), header);
        if (found != columns.end()) {
            return static_cast<int>(found - columns.begin());
        }
    }
    return -1;
}

bool AllDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Negative, zero or positive as `left` sorts before, with or after `right`. Whole numbers
// of any length compare exactly: a video id has more digits than a double holds.
std::optional<int> CompareAsNumbers(const QString& left, const QString& right) {
    if (AllDigits(left) && AllDigits(right)) {
        auto significant = [](const QString& digits) {
            qsizetype zeros = 0;
            while (zeros + 1 < digits.size() && digits[zeros] == QLatin1Char('0')) {
                ++zeros;
            }
            return QStringView(digits).mid(zeros);
        };
        const QStringView a = significant(left);
        const QStringView b = significant(right);
        if (a.size() != b.size()) {
            return a.size() < b.size() ? -1 : 1;
        }
        return a.compare(b);
    }
    bool leftIsNumber = false;
    bool rightIsNumber = false;
    const double a = left.toDouble(&leftIsNumber);
    const double b = right.toDouble(&rightIsNumber);
    if (!leftIsNumber || !rightIsNumber) {
        return std::nullopt;
    }
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The number before a leading "%", as in "37.5%  12.1/32.3 MB  4.2 MB/s".
std::optional<double> LeadingPercent(const QString& text) {
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    if (percent <= 0) {
        return std::nullopt;
    }
    bool isNumber = false;
    const double value = text.left(percent).trimmed().toDouble(&isNumber);
    return isNumber ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

ListSortFilterModel::ListSortFilterModel(form::ControlName list, QObject* parent)
    : QSortFilterProxyModel(parent),
      titleColumn_(ColumnOf(list, {"标题"})),
      authorColumn_(ColumnOf(list, {"视频作者", "昵称"})),
      statusColumn_(ColumnOf(list, {"状态"})),
      progressColumn_(ColumnOf(list, {"进度"})) {
    // Rows appended or changed while sorted take their place at once; a download's
    // progress moving it is what sorting by "进度" asks for.
    setDynamicSortFilter(true);
    setSortRole(Qt::DisplayRole);
}

void ListSortFilterModel::SetFilterText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == filterText_) {
        return;
    }
    filterText_ = trimmed;
    invalidateRowsFilter();
}

int ListSortFilterModel::FormRow(int viewRow) const {
    if (viewRow < 0 || viewRow >= rowCount()) {
        return -1;
    }
    return mapToSource(index(viewRow, 0)).row();
}

int ListSortFilterModel::ViewRow(int formRow) const {
    if (!sourceModel() || formRow < 0 || formRow >= sourceModel()->rowCount()) {
        return -1;
    }
    const QModelIndex shown = mapFromSource(sourceModel()->index(formRow, 0));
    return shown.isValid() ? shown.row() : -1;
}

double ListSortFilterModel::ProgressKey(const QModelIndex& cell) const {
    if (const auto percent = LeadingPercent(cell.data().toString())) {
        return *percent;
    }
    // A finished download shows its size instead of a percent; waiting and failed rows
    // have made no progress that counts.
    if (statusColumn_ >= 0 && cell.siblingAtColumn(statusColumn_).data().toString() ==
                                  ToQString(form::download_status::kDone)) {
        return 100.0;
    }
    return -1.0;
}

bool ListSortFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QString a = left.data().toString();
    const QString b = right.data().toString();
    if (left.column() == progressColumn_) {
        const double keyA = ProgressKey(left);
        const double keyB = ProgressKey(right);
        if (keyA != keyB) {
            return keyA < keyB;
        }
    }
    // Empty cells first, then numbers, then text.
    if (a.isEmpty() != b.isEmpty()) {
        return a.isEmpty();
    }
    if (const auto numbers = CompareAsNumbers(a, b)) {
        if (*numbers != 0) {
            return *numbers < 0;
        }
    } else {
        bool aIsNumber = false;
        bool bIsNumber = false;
        a.toDouble(&aIsNumber);
        b.toDouble(&bIsNumber);
        if (aIsNumber != bIsNumber) {
            return aIsNumber;
        }
    }
    // Equal cells are not less: the sort is stable, ties keep the form model's order.
    return a.localeAwareCompare(b) < 0;
}

bool ListSortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (filterText_.isEmpty()) {
        return true;
    }
    for (const int column : {titleColumn_, authorColumn_, statusColumn_}) {
        if (column < 0) {
            continue;
        }
        const QString cell =
            sourceModel()->index(sourceRow, column, sourceParent).data().toString();
        if (cell.contains(filterText_, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

}  // namespace corvane::app::qt
