#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form/control_inventory.h"
#include "form/control_name.h"
#include "form/form_observer.h"
#include "form/observer_list.h"

namespace corvane::form {

// The main window as data: the state of every control of the inventory, safe to use from
// any thread. Each read or write is one atomic step; nothing locks around several steps,
// so a row may change between two reads of a worker (use the compare-and-set calls where
// that matters). Buttons and menu items are commands whose handlers subsystems register.
class FormModel {
public:
    // `siteHost` fills the "{SiteHost}" placeholders of default texts.
    explicit FormModel(std::string_view siteHost = "www.ixigua.com");
    FormModel(const FormModel&) = delete;
    FormModel& operator=(const FormModel&) = delete;

    // Text of an edit box; caption of a label, button, check box, radio button, group box
    // or the status bar.
    std::string Text(ControlName control) const;
    void SetText(ControlName control, std::string text);
    // Sets the text only when it currently equals `expected`; true when it did.
    bool CompareAndSetText(ControlName control, std::string_view expected, std::string text);

    bool Checked(ControlName control) const;
    // Checking a radio button unchecks the others of its page and group box.
    void SetChecked(ControlName control, bool checked);

    // Current page of a tab control, item of a combo box, selected row of a list (-1: none).
    int Selection(ControlName control) const;
    void SetSelection(ControlName control, int selection);

    int Progress(ControlName control) const;
    void SetProgress(ControlName control, int percent);

    // List views: rows are addressed by index, or by the value of a key column where a
    // row may move while a worker holds on to it (SetCellOfKey).
    std::size_t RowCount(ControlName list) const;
    // Appends a row (padded or cut to the list's column count); returns its index.
    std::size_t AppendRow(ControlName list, std::vector<std::string> cells);
    // The same, with column 0 set to the new row's number (index + 1) in the same step,
    // so concurrent appends never share a number.
    std::size_t AppendNumberedRow(ControlName list, std::vector<std::string> cells);
    std::string Cell(ControlName list, std::size_t row, std::size_t column) const;
    std::vector<std::string> Row(ControlName list, std::size_t row) const;
    bool SetCell(ControlName list, std::size_t row, std::size_t column, std::string text);
    bool CompareAndSetCell(ControlName list, std::size_t row, std::size_t column,
                           std::string_view expected, std::string text);
    // Claims a row in one step: sets its cell to `text` when it equals `expected`, and
    // returns the row's cells as they stand after the claim; nothing when the row is gone
    // or its cell says something else.
    std::optional<std::vector<std::string>> ClaimRow(ControlName list, std::size_t row,
                                                     std::size_t column, std::string_view expected,
                                                     std::string text);
    // Writes a cell of the row whose `keyColumn` holds `key`, wherever the row is by now:
    // `rowHint` (where it was last seen) is tried first, then the first row with that key.
    // Returns the row written, or nothing when no row holds the key (the list was cleared).
    // With `expected`, the cell is written only when it equals it (compare-and-set).
    std::optional<std::size_t> SetCellOfKey(ControlName list, std::size_t keyColumn,
                                            std::string_view key, std::size_t rowHint,
                                            std::size_t column, std::string text,
                                            std::optional<std::string_view> expected = {});
    // First row at or after `from` whose cell equals `value`.
    std::optional<std::size_t> FindRow(ControlName list, std::size_t column, std::string_view value,
                                       std::size_t from = 0) const;
    // Deletes every row. Each clear starts a new generation of the list's rows, which it
    // returns: whoever fills the list in the background appends only to its own generation.
    std::uint64_t ClearRows(ControlName list);
    // Appends `rows` (each padded or cut to the column count) in one step and with one
    // notification, unless the list was cleared since `generation` began; false then, and
    // nothing is appended.
    bool AppendRowsTo(ControlName list, std::uint64_t generation,
                      std::vector<std::vector<std::string>> rows);

    // Commands are controls by name and pop-up menu items by their caption. `Click` runs
    // the registered handler on the calling thread; a command without a handler does
    // nothing.
    void SetCommand(CommandName command, std::function<void()> handler);
    bool HasCommand(CommandName command) const;
    void Click(CommandName command);

    // Observers are added before workers start. Removal returns once no notification to
    // the observer is still running, so it may be destroyed right after.
    void AddObserver(FormObserver* observer) { observers_.Add(observer); }
    void RemoveObserver(FormObserver* observer) { observers_.Remove(observer); }

    // Reads by index, for the view's adapters.
    std::string CellAt(std::size_t list, std::size_t row, std::size_t column) const;
    std::size_t RowCountAt(std::size_t list) const;
    std::string TextAt(std::size_t control) const;
    bool CheckedAt(std::size_t control) const;
    int SelectionAt(std::size_t control) const;
    int ProgressAt(std::size_t control) const;

private:
    struct ControlState {
        std::string text;
        bool checked = false;
        int selection = -1;
        int progress = 0;
        std::vector<std::vector<std::string>> rows;
        std::size_t columns = 0;
        std::uint64_t generation = 0;  // of the rows, bumped by every clear
    };

    std::size_t AppendRowNumbered(ControlName list, std::vector<std::string> cells, bool numbered);

    template <typename Notify>
    void NotifyObservers(Notify&& notify) const {
        observers_.ForEach(std::forward<Notify>(notify));
    }

    mutable std::mutex mutex_;
    std::vector<ControlState> states_;
    // By CommandName::Index().
    std::vector<std::function<void()>> commands_;

    ObserverList observers_;
};

}  // namespace corvane::form
