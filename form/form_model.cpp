/*
 * Holds the window's state as one vector of control states and one of command handlers, both
 * guarded by a single mutex. A writer changes the state under the lock, leaves the locked block,
 * and then tells the observers, so they may read the model back. Plain setters stay silent when
 * the value is already there, while compare-and-set calls report success or a mismatch to the
 * caller. Lists add a generation number that ClearRows raises and AppendRowsTo checks, which keeps
 * late background rows out of a refilled list.
 */
#include "form/form_model.h"

#include <algorithm>

namespace corvane::form {

namespace {

// Copies the text between placeholders and puts the host in place of each one. With host "x.com",
// "a{SiteHost}b" appends "a", then the host, moves `at` to 1 + 10 = 11 and appends "b": "ax.comb".
std::string ExpandDefault(std::string_view text, std::string_view siteHost) {
    constexpr std::string_view kPlaceholder = "{SiteHost}";
    std::string result;
    std::size_t at = 0;
    while (true) {
        std::size_t found = text.find(kPlaceholder, at);
        // Without another placeholder `found` is npos, and substr cuts the oversized length down
        // to the rest of the text, so the tail is appended before the return.
        result.append(text.substr(at, found - at));
        if (found == std::string_view::npos) {
            return result;
        }
        result.append(siteHost);
        at = found + kPlaceholder.size();
    }
}

// Defaults the window starts with before the settings are restored.
bool InitiallyChecked(std::string_view name) {
    return name == "单选框_监控30" || name == "单选框_关键词" || name == "单选框_标题" ||
           name == "选择框_输出日志";
}

// A radio button is in the same group as itself, so a caller that unchecks the others has to leave
// it out.
bool SameRadioGroup(const ControlSpec& a, const ControlSpec& b) {
    return a.kind == ControlKind::kRadioButton && b.kind == ControlKind::kRadioButton &&
           a.placement.tab == b.placement.tab && a.placement.page == b.placement.page &&
           a.placement.group == b.placement.group;
}

}  // namespace

// The command table gets its full size here and never grows; an empty slot means no handler is
// registered.
FormModel::FormModel(std::string_view siteHost) : commands_(CommandName::Count()) {
    auto controls = MainWindowControls();
    // A state has the same index as its spec in the inventory. SetChecked relies on this when it
    // walks both side by side.
    states_.resize(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlSpec& spec = controls[i];
        ControlState& state = states_[i];
        state.text = ExpandDefault(spec.text, siteHost);
        state.checked = InitiallyChecked(spec.name);
        // Tabs and combo boxes start on their first entry; other kinds keep -1, which for a list
        // means no selected row.
        if (spec.kind == ControlKind::kTabControl || spec.kind == ControlKind::kComboBox) {
            state.selection = 0;
        }
        // Later appends fit their rows to this width. Other kinds keep 0 columns.
        if (spec.kind == ControlKind::kListView) {
            state.columns = spec.items.size();
        }
    }
}

std::string FormModel::Text(ControlName control) const {
    return TextAt(control.Index());
}

// Returns a copy, since a reference could be changed by another thread once the lock is gone. An
// index past the end reads as empty text.
std::string FormModel::TextAt(std::size_t control) const {
    std::lock_guard lock(mutex_);
    return control < states_.size() ? states_[control].text : std::string();
}

void FormModel::SetText(ControlName control, std::string text) {
    const std::size_t index = control.Index();
    {
        std::lock_guard lock(mutex_);
        // Stopping here also ends the loop when an observer writes the same text back.
        if (states_[index].text == text) {
            return;
        }
        states_[index].text = std::move(text);
    }
    // The inner block has ended, so the mutex is free: an observer that calls Text here would
    // otherwise block on a lock its own thread holds.
    NotifyObservers([&](FormObserver& o) { o.ControlChanged(index, ControlProperty::kText); });
}

bool FormModel::CompareAndSetText(ControlName control, std::string_view expected,
                                  std::string text) {
    const std::size_t index = control.Index();
    {
        std::lock_guard lock(mutex_);
        // A match counts as success and is announced even if `text` equals `expected`.
        if (states_[index].text != expected) {
            return false;
        }
        states_[index].text = std::move(text);
    }
    NotifyObservers([&](FormObserver& o) { o.ControlChanged(index, ControlProperty::kText); });
    return true;
}

bool FormModel::Checked(ControlName control) const {
    return CheckedAt(control.Index());
}

bool FormModel::CheckedAt(std::size_t control) const {
    std::lock_guard lock(mutex_);
    return control < states_.size() && states_[control].checked;
}

// Collects the changed indices under the lock and announces them afterwards. If A is checked and B
// of the same group gets checked, `changed` becomes {B, A}, and both states are already final when
// the first notification goes out.
void FormModel::SetChecked(ControlName control, bool checked) {
    const std::size_t index = control.Index();
    auto controls = MainWindowControls();
    std::vector<std::size_t> changed;
    {
        std::lock_guard lock(mutex_);
        // No early return here: checking a button that is already checked still clears the rest of
        // its group, but reports only those that changed.
        if (states_[index].checked != checked) {
            states_[index].checked = checked;
            changed.push_back(index);
        }
        // Unchecking a radio button selects no other, so a group can end up with none checked.
        if (checked && controls[index].kind == ControlKind::kRadioButton) {
            for (std::size_t i = 0; i < controls.size(); ++i) {
                if (i != index && states_[i].checked &&
                    SameRadioGroup(controls[i], controls[index])) {
                    states_[i].checked = false;
                    changed.push_back(i);
                }
            }
        }
    }
    for (std::size_t i : changed) {
        NotifyObservers([&](FormObserver& o) { o.ControlChanged(i, ControlProperty::kChecked); });
    }
}

int FormModel::Selection(ControlName control) const {
    return SelectionAt(control.Index());
}

int FormModel::SelectionAt(std::size_t control) const {
    std::lock_guard lock(mutex_);
    return control < states_.size() ? states_[control].selection : -1;
}

void FormModel::SetSelection(ControlName control, int selection) {
    const std::size_t index = control.Index();
    {
        std::lock_guard lock(mutex_);
        if (states_[index].selection == selection) {
            return;
        }
        states_[index].selection = selection;
    }
    NotifyObservers([&](FormObserver& o) { o.ControlChanged(index, ControlProperty::kSelection); });
}

int FormModel::Progress(ControlName control) const {
    return ProgressAt(control.Index());
}

int FormModel::ProgressAt(std::size_t control) const {
    std::lock_guard lock(mutex_);
    return control < states_.size() ? states_[control].progress : 0;
}

void FormModel::SetProgress(ControlName control, int percent) {
    const std::size_t index = control.Index();
    // Clamping comes before the comparison, so 150 on a bar already at 100 counts as no change.
    percent = std::clamp(percent, 0, 100);
    {
        std::lock_guard lock(mutex_);
        if (states_[index].progress == percent) {
            return;
        }
        states_[index].progress = percent;
    }
    NotifyObservers([&](FormObserver& o) { o.ControlChanged(index, ControlProperty::kProgress); });
}

std::size_t FormModel::RowCount(ControlName list) const {
    return RowCountAt(list.Index());
}

std::size_t FormModel::RowCountAt(std::size_t list) const {
    std::lock_guard lock(mutex_);
    return list < states_.size() ? states_[list].rows.size() : 0;
}

std::size_t FormModel::AppendRow(ControlName list, std::vector<std::string> cells) {
    return AppendRowNumbered(list, std::move(cells), false);
}

std::size_t FormModel::AppendNumberedRow(ControlName list, std::vector<std::string> cells) {
    return AppendRowNumbered(list, std::move(cells), true);
}

std::size_t FormModel::AppendRowNumbered(ControlName list, std::vector<std::string> cells,
                                         bool numbered) {
    const std::size_t index = list.Index();
    std::size_t row = 0;
    {
        std::lock_guard lock(mutex_);
        ControlState& state = states_[index];
        // Fitting comes before numbering, so even an empty `cells` has a column 0 to fill. In a
        // list of 10 columns, 3 cells gain 7 empty ones and 12 lose their last two.
        cells.resize(state.columns);
        row = state.rows.size();
        // The row count is read under the same lock as the push: with 4 rows present, the new one
        // gets index 4 and number "5". A control without columns has no cell to number.
        if (numbered && !cells.empty()) {
            cells[0] = std::to_string(row + 1);
        }
        state.rows.push_back(std::move(cells));
    }
    NotifyObservers([&](FormObserver& o) { o.RowsInserted(index, row, 1); });
    return row;
}

std::string FormModel::Cell(ControlName list, std::size_t row, std::size_t column) const {
    return CellAt(list.Index(), row, column);
}

std::string FormModel::CellAt(std::size_t list, std::size_t row, std::size_t column) const {
    std::lock_guard lock(mutex_);
    // The order matters: each test makes the index used by the next one valid.
    if (list >= states_.size() || row >= states_[list].rows.size() ||
        column >= states_[list].rows[row].size()) {
        return {};
    }
    return states_[list].rows[row][column];
}

// Takes the whole row under one lock, so its cells belong together, unlike several Cell calls. A
// missing row gives an empty vector.
std::vector<std::string> FormModel::Row(ControlName list, std::size_t row) const {
    const std::size_t index = list.Index();
    std::lock_guard lock(mutex_);
    const auto& rows = states_[index].rows;
    return row < rows.size() ? rows[row] : std::vector<std::string>();
}

bool FormModel::SetCell(ControlName list, std::size_t row, std::size_t column, std::string text) {
    const std::size_t index = list.Index();
    {
        std::lock_guard lock(mutex_);
        auto& rows = states_[index].rows;
        if (row >= rows.size() || column >= rows[row].size()) {
            return false;
        }
        // True means the cell holds `text`, whether or not it had to be written.
        if (rows[row][column] == text) {
            return true;
        }
        rows[row][column] = std::move(text);
    }
    NotifyObservers([&](FormObserver& o) { o.CellChanged(index, row, column); });
    return true;
}

bool FormModel::CompareAndSetCell(ControlName list, std::size_t row, std::size_t column,
                                  std::string_view expected, std::string text) {
    const std::size_t index = list.Index();
    {
        std::lock_guard lock(mutex_);
        auto& rows = states_[index].rows;
        if (row >= rows.size() || column >= rows[row].size() || rows[row][column] != expected) {
            return false;
        }
        rows[row][column] = std::move(text);
    }
    NotifyObservers([&](FormObserver& o) { o.CellChanged(index, row, column); });
    return true;
}

// If `text` differs from `expected`, only one of two workers racing for a row gets it: the first
// changes the cell, and the second finds the mismatch and receives nothing.
std::optional<std::vector<std::string>> FormModel::ClaimRow(ControlName list, std::size_t row,
                                                            std::size_t column,
                                                            std::string_view expected,
                                                            std::string text) {
    const std::size_t index = list.Index();
    std::vector<std::string> claimed;
    {
        std::lock_guard lock(mutex_);
        auto& rows = states_[index].rows;
        if (row >= rows.size() || column >= rows[row].size() || rows[row][column] != expected) {
            return std::nullopt;
        }
        rows[row][column] = std::move(text);
        // Copied after the write and under the same lock, so the result shows the new cell text
        // and no later change.
        claimed = rows[row];
    }
    NotifyObservers([&](FormObserver& o) { o.CellChanged(index, row, column); });
    return claimed;
}

// KeyedRow passes its last known row as the hint and stores the returned one for next time. With
// hint 5 and the key now in row 2, the hint fails, the scan from 0 finds 2, and the next call
// tries 2 first.
std::optional<std::size_t> FormModel::SetCellOfKey(ControlName list, std::size_t keyColumn,
                                                   std::string_view key, std::size_t rowHint,
                                                   std::size_t column, std::string text,
                                                   std::optional<std::string_view> expected) {
    const std::size_t index = list.Index();
    std::size_t row = 0;
    {
        std::lock_guard lock(mutex_);
        auto& rows = states_[index].rows;
        const auto holdsKey = [&](std::size_t candidate) {
            return keyColumn < rows[candidate].size() && rows[candidate][keyColumn] == key;
        };
        // The hint is only trusted if that row still holds the key. When several rows share a key,
        // a matching hint wins over an earlier row.
        if (rowHint < rows.size() && holdsKey(rowHint)) {
            row = rowHint;
        } else {
            row = 0;
            while (row < rows.size() && !holdsKey(row)) {
                ++row;
            }
            if (row == rows.size()) {
                return std::nullopt;
            }
        }
        // A column outside the row gives the same empty result as a missing key or an `expected`
        // mismatch, so callers can't tell these apart.
        if (column >= rows[row].size()) {
            return std::nullopt;
        }
        std::string& cell = rows[row][column];
        // Tested before the equality check below, so a mismatch fails even if the cell already
        // holds `text`.
        if (expected && cell != *expected) {
            return std::nullopt;
        }
        if (cell == text) {
            return row;
        }
        cell = std::move(text);
    }
    NotifyObservers([&](FormObserver& o) { o.CellChanged(index, row, column); });
    return row;
}

// A `from` past the end finds nothing. To visit further matches, pass the last result plus one.
std::optional<std::size_t> FormModel::FindRow(ControlName list, std::size_t column,
                                              std::string_view value, std::size_t from) const {
    const std::size_t index = list.Index();
    std::lock_guard lock(mutex_);
    const auto& rows = states_[index].rows;
    for (std::size_t row = from; row < rows.size(); ++row) {
        if (column < rows[row].size() && rows[row][column] == value) {
            return row;
        }
    }
    return std::nullopt;
}

// RowsReset also stands for the lost selection; no separate kSelection change is sent.
std::uint64_t FormModel::ClearRows(ControlName list) {
    const std::size_t index = list.Index();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        states_[index].rows.clear();
        states_[index].selection = -1;
        // Rises even if the list was already empty, and is read under the lock, so the caller gets
        // the number of its own clear.
        generation = ++states_[index].generation;
    }
    NotifyObservers([&](FormObserver& o) { o.RowsReset(index); });
    return generation;
}

bool FormModel::AppendRowsTo(ControlName list, std::uint64_t generation,
                             std::vector<std::vector<std::string>> rows) {
    const std::size_t index = list.Index();
    std::size_t first = 0;
    {
        std::lock_guard lock(mutex_);
        ControlState& state = states_[index];
        // A filler that started after the first clear holds 1; a second clear makes the list's
        // number 2, and the filler's next batch is refused whole.
        if (state.generation != generation) {
            return false;
        }
        first = state.rows.size();
        for (std::vector<std::string>& cells : rows) {
            cells.resize(state.columns);
            state.rows.push_back(std::move(cells));
        }
    }
    // The loop moved the cells out but left `rows` its length, so size() is still the number
    // appended. An empty batch sends no notification yet returns true for a current generation.
    if (!rows.empty()) {
        NotifyObservers([&](FormObserver& o) { o.RowsInserted(index, first, rows.size()); });
    }
    return true;
}

void FormModel::SetCommand(CommandName command, std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier handler; an empty function removes it, and HasCommand then returns
    // false.
    commands_[command.Index()] = std::move(handler);
}

bool FormModel::HasCommand(CommandName command) const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(commands_[command.Index()]);
}

void FormModel::Click(CommandName command) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Runs a copy outside the lock, so the handler may use the model or even replace itself
        // through SetCommand while it is running.
        handler = commands_[command.Index()];
    }
    if (handler) {
        handler();
    }
}

}  // namespace corvane::form
