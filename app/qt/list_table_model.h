#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <string_view>

#include <QAbstractTableModel>
#include <QStringList>

#include "app/qt/change_coalescer.h"
#include "form/form_model.h"

namespace corvane::app::qt {

// One list view of the form model as a Qt table. Rows stay in the form model; the adapter
// only remembers how many rows the view has been told about. Changes from any thread are
// noted and told to the view in batches: one rowsInserted for every row appended since the
// last tick, one dataChanged for the rectangle of changed cells, a full reset after the
// list was cleared. A failed row's status cell has the reason ("进度") as its tooltip.
class ListTableModel final : public QAbstractTableModel, private form::FormObserver {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCoalesceInterval{40};

    // `list` names a list view of the inventory. The form model must outlive the adapter.
    ListTableModel(form::FormModel& form, form::ControlName list, QObject* parent = nullptr);
    ~ListTableModel() override;
    ListTableModel(const ListTableModel&) = delete;
    ListTableModel& operator=(const ListTableModel&) = delete;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Tells the view about every change noted so far, now instead of at the next tick.
    void Flush();
    // True while Flush is telling the view; selection changes seen then are the view's
    // reaction to the model, not the user's.
    bool Flushing() const { return flushing_; }

signals:
    // After a Flush that changed what the view shows.
    void flushed();

private:
    // Cells changed since the last flush, as one bounding rectangle.
    struct DirtyCells {
        bool any = false;
        std::size_t firstRow = 0;
        std::size_t lastRow = 0;
        std::size_t firstColumn = 0;
        std::size_t lastColumn = 0;
    };

    void RowsInserted(std::size_t list, std::size_t first, std::size_t count) override;
    void CellChanged(std::size_t list, std::size_t row, std::size_t column) override;
    void RowsReset(std::size_t list) override;

    form::FormModel& form_;
    std::size_t list_ = 0;
    int statusColumn_ = -1;    // -1: the list has none
    int progressColumn_ = -1;  // -1: the list has none
    QStringList headers_;
    int shownRows_ = 0;
    bool flushing_ = false;

    ChangeCoalescer coalescer_;
    std::atomic<bool> resetPending_{false};
    std::mutex dirtyMutex_;
    DirtyCells dirty_;
    // Rows whose "进度" alone changed: told cell by cell, since a rectangle over many
    // downloading rows would repaint the whole list at every tick.
    std::set<std::size_t> dirtyProgressRows_;
};

}  // namespace corvane::app::qt
