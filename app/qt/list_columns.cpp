/*
 * Sets the first widths of a table's columns, chooses which one stretches and installs a delegate
 * that decides where long cells are cut. SetUpListColumns walks the headers once, taking each
 * width from ColumnWidth and noting the columns to cut in the middle. Headers are matched by their
 * exact text, and a header's place in the span is its column number. The view therefore needs its
 * model, with the columns in that same order, before the call.
 */
#include "app/qt/list_columns.h"

#include <algorithm>
#include <set>

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {

constexpr std::string_view kStretchingHeader = "标题";

bool LosesItsMiddle(std::string_view header) {
    constexpr std::string_view kMiddleElided[] = {"地址", "封面", "视频id", "作者id", "主页地址"};
    return std::find(std::begin(kMiddleElided), std::end(kMiddleElided), header) !=
           std::end(kMiddleElided);
}

// Cuts the cells of some columns in the middle: "https://p3.ex…/cover.jpg" still tells
// two covers apart, "https://p3.example.com/…" does not.
class ElidingDelegate final : public QStyledItemDelegate {
public:
    ElidingDelegate(std::set<int> middleElided, QObject* parent)
        : QStyledItemDelegate(parent), middleElided_(std::move(middleElided)) {}

protected:
    // Both painting and the size hint start from this option, so setting the mode here covers
    // them. The index carries the logical column, so a column the user has moved keeps its way of
    // being cut.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode =
            middleElided_.contains(index.column()) ? Qt::ElideMiddle : Qt::ElideRight;
    }

private:
    std::set<int> middleElided_;
};

int ColumnWidth(std::string_view header, const QFontMetrics& metrics) {
    struct Width {
        std::string_view header;
        int ems;
    };
    // What the columns usually hold, or enough of it to tell rows apart: the rest is in
    // the tooltip. "进度" has room for "37.5%  12.1/32.3 MB  4.2 MB/s".
    constexpr Width kWidths[] = {{"序号", 4},   {"标题", 16},    {"地址", 6},  {"封面", 6},
                                 {"视频id", 8}, {"状态", 5},     {"好看", 4},  {"优酷", 4},
                                 {"腾讯", 4},   {"视频作者", 7}, {"预留1", 4}, {"预留2", 4},
                                 {"预留3", 4},  {"进度", 17},    {"昵称", 12}, {"主页地址", 20}};
    // Widths are multiples of the letter M in the view's font, so they grow with the font.
    const int em = metrics.horizontalAdvance(QLatin1Char('M'));
    // The header's text and the sort arrow beside it are never cut.
    const int headerRoom = metrics.horizontalAdvance(ToQString(header)) + 2 * em;
    if (header == "作者id") {
        // An id here is measured as 19 digits, since digits are usually narrower than an M and a
        // count of ems would give too much room.
        return metrics.horizontalAdvance(QString(19, QLatin1Char('0'))) + 2 * em;
    }
    for (const Width& width : kWidths) {
        if (width.header == header) {
            // If M is 10 pixels wide and the header text 28, a width of 4 ems gives 40, but the
            // header needs 28 + 20 = 48, so 48 wins.
            return std::max(width.ems * em, headerRoom);
        }
    }
    // A header not in the table gets at least 6 ems, or more if its own text is long.
    return std::max(6 * em, metrics.horizontalAdvance(ToQString(header)) + 3 * em);
}

}  // namespace

void SetUpListColumns(QTableView& view, std::span<const std::string_view> headers) {
    QHeaderView* columns = view.horizontalHeader();
    // ListColumnSettings restores widths only to columns in this mode, and ignores resizes of the
    // stretching one.
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(false);
    std::set<int> middleElided;
    int stretching = -1;
    for (int i = 0; i < static_cast<int>(headers.size()); ++i) {
        columns->resizeSection(i, ColumnWidth(headers[i], view.fontMetrics()));
        if (LosesItsMiddle(headers[i])) {
            middleElided.insert(i);
        }
        if (headers[i] == kStretchingHeader) {
            stretching = i;
        }
    }
    if (stretching >= 0) {
        // With this left on, the last column would stretch as well and take part of the title's
        // room.
        columns->setStretchLastSection(false);
        columns->setSectionResizeMode(stretching, QHeaderView::Stretch);
    } else {
        columns->setStretchLastSection(true);
    }
    // The view does not take ownership of a delegate, so it is made the parent to have it deleted
    // with the view.
    view.setItemDelegate(new ElidingDelegate(std::move(middleElided), &view));
}

}  // namespace corvane::app::qt
