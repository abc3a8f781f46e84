#pragma once

#include <QSortFilterProxyModel>
#include <QString>

#include "form/control_name.h"

namespace corvane::app::qt {

// What a list view shows of its ListTableModel: the rows in the order the user sorted
// them by, and only those a filter text matches. The form model keeps its own order and
// row numbers; whatever hands a row of the view to the form model maps it through here.
//
// A column sorts as numbers when both cells are numbers (a 19-digit id exactly, not as a
// double), "进度" by its leading percent (a finished row counts as 100), and as text
// otherwise. The filter matches the title, the author and the status, ignoring case.
class ListSortFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    // `list` names a list view of the inventory, whose headers say which column is which.
    explicit ListSortFilterModel(form::ControlName list, QObject* parent = nullptr);

    // Shows only the rows whose title, author or status contains `text`; empty shows all.
    void SetFilterText(const QString& text);
    const QString& FilterText() const { return filterText_; }

    // The row of the form model that the view's row `viewRow` shows, or -1.
    int FormRow(int viewRow) const;
    // The view's row showing the form model's row `formRow`, or -1 while it is filtered out.
    int ViewRow(int formRow) const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    double ProgressKey(const QModelIndex& cell) const;

    int titleColumn_ = -1;
    int authorColumn_ = -1;
    int statusColumn_ = -1;
    int progressColumn_ = -1;
    QString filterText_;
};

}  // namespace corvane::app::qt
