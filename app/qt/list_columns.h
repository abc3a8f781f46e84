#pragma once

#include <span>
#include <string_view>

class QTableView;

namespace corvane::app::qt {

// Gives a list view's columns their first widths and the way their cells are cut: the
// title (where the list has one) takes whatever room the other columns leave, addresses
// and ids lose their middle rather than their distinctive end, and every cell's tooltip
// has its whole text. The download lists fit the window's first size without a
// horizontal scroll bar, "进度" included.
void SetUpListColumns(QTableView& view, std::span<const std::string_view> headers);

}  // namespace corvane::app::qt
