#include "form/form_model.h"

#include <algorithm>

namespace corvane::form {

namespace {

std::string ExpandDefault(std::string_view text, std::string_view siteHost) {
    constexpr std::string_view kPlaceholder = "{SiteHost}";
    std::string result;
    std::size_t at = 0;
    while (true) {
        std::size_t found = text.find(kPlaceholder, at);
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

bool SameRadioGroup(const ControlSpec& a, const ControlSpec& b) {
    return a.kind == ControlKind::kRadioButton && b.kind == ControlKind::kRadioButton &&
           a.placement.tab == b.placement.tab && a.placement.page == b.placement.page &&
           a.placement.group == b.placement.group;
}

}  // namespace

FormModel::FormModel(std::string_view siteHost) {
    auto controls = MainWindowControls();
    states_.resize(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlSpec& spec = controls[i];
        index_.emplace(spec.name, i);
        ControlState& state = states_[i];
        state.text = ExpandDefault(spec.text, siteHost);
        state.checked = InitiallyChecked(spec.name);
        if (spec.kind == ControlKind::kTabControl || spec.kind == ControlKind::kComboBox) {
            state.selection = 0;
        }
        if (spec.kind == ControlKind::kListView) {
            state.columns = spec.items.size();
        }
    }
}

std::optional<std::size_t> FormModel::IndexOf(std::string_view control) const {
    auto found = index_.find(control);
    if (found == index_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string FormModel::Text(std::string_view control) const {
    auto index = IndexOf(control);
    return index ? TextAt(*index) : std::string();
}

std::string FormModel::TextAt(std::size_t control) const {
    std::lock_guard lock(mutex_);
    return control < states_.size() ? states_[control].text : std::string();
}

void FormModel::SetText(std::string_view control, std::string text) {
    auto index = IndexOf(control);
    if (!index) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (states_[*index].text == text) {
            return;
        }
        states_[*index].text = std::move(text);
    }
    NotifyObservers([&](FormObserver& o) { o.ControlChanged(*index, ControlProperty::kText); });
}

bool FormModel::CompareAndSetText(std::string_view control, std::string_view expected,
                                  std::string text) {
    auto index = IndexOf(control);
    if (!index) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (states_[*index].text != expected) {
            return false;
        }
        states_[*index].text = std::move(text);
    }
    NotifyObservers([&](FormObserver& o) { o.ControlChanged(*index, ControlProperty::kText); });
    return true;
}

bool FormModel::Checked(std::string_view control) const {
    auto index = IndexOf(control);
    return index && CheckedAt(*index);
}

bool FormModel::CheckedAt(std::size_t control) const {
    std::lock_guard lock(mutex_);
    return control < states_.size() && states_[control].checked;
}

void FormModel::SetChecked(std::string_view control, bool checked) {
    auto index = IndexOf(control);
    if (!index) {
        return;
    }
    auto controls = MainWindowControls();
    std::vector<std::size_t> changed;
    {
        std::lock_guard lock(mutex_);
        if (states_[*index].checked != checked) {
            states_[*index].checked = checked;
            changed.push_back(*index);
        }
        if (checked && controls[*index].kind == ControlKind::kRadioButton) {
            for (std::size_t i = 0; i < controls.size(); ++i) {
                if (i != *index && states_[i].checked &&
                    SameRadioGroup(controls[i], controls[*index])) {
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

int FormModel::Selection(std::string_view control) const {
    auto index = IndexOf(control);
    return index ? SelectionAt(*index) : -1;
}

int FormModel::SelectionAt(std::size_t control) const {
    std::lock_guard lock(mutex_);
    return control < states_.size() ? states_[control].selection : -1;
}

void FormModel::SetSelection(std::string_view control, int selection) {
    auto index = IndexOf(control);
    if (!index) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (states_[*index].selection == selection) {
            return;
        }
        states_[*index].selection = selection;
    }
    NotifyObservers(
        [&](FormObserver& o) { o.ControlChanged(*index, ControlProperty::kSelection); });
}

int FormModel::Progress(std::string_view control) const {
    auto index = IndexOf(control);
    return index ? ProgressAt(*index) : 0;
}

int FormModel::ProgressAt(std::size_t control) const {
    std::lock_guard lock(mutex_);
    return control < states_.size() ? states_[control].progress : 0;
}

void FormModel::SetProgress(std::string_view control, int percent) {
    auto index = IndexOf(control);
    if (!index) {
        return;
    }
    percent = std::clamp(percent, 0, 100);
    {
        std::lock_guard lock(mutex_);
        if (states_[*index].progress == percent) {
            return;
        }
        states_[*index].progress = percent;
    }
    NotifyObservers([&](FormObserver& o) { o.ControlChanged(*index, ControlProperty::kProgress); });
}

std::size_t FormModel::RowCount(std::string_view list) const {
    auto index = IndexOf(list);
    return index ? RowCountAt(*index) : 0;
}

std::size_t FormModel::RowCountAt(std::size_t list) const {
    std::lock_guard lock(mutex_);
    return list < states_.size() ? states_[list].rows.size() : 0;
}

std::size_t FormModel::AppendRow(std::string_view list, std::vector<std::string> cells) {
    return AppendRowNumbered(list, std::move(cells), false);
}

std::size_t FormModel::AppendNumberedRow(std::string_view list, std::vector<std::string> cells) {
    return AppendRowNumbered(list, std::move(cells), true);
}

std::size_t FormModel::AppendRowNumbered(std::string_view list, std::vector<std::string> cells,
                                         bool numbered) {
    auto index = IndexOf(list);
    if (!index) {
        return 0;
    }
    std::size_t row = 0;
    {
        std::lock_guard lock(mutex_);
        ControlState& state = states_[*index];
        cells.resize(state.columns);
        row = state.rows.size();
        if (numbered && !cells.empty()) {
            cells[0] = std::to_string(row + 1);
        }
        state.rows.push_back(std::move(cells));
    }
    NotifyObservers([&](FormObserver& o) { o.RowsInserted(*index, row, 1); });
    return row;
}

std::string FormModel::Cell(std::string_view list, std::size_t row, std::size_t column) const {
    auto index = IndexOf(list);
    return index ? CellAt(*index, row, column) : std::string();
}

std::string FormModel::CellAt(std::size_t list, std::size_t row, std::size_t column) const {
    std::lock_guard lock(mutex_);
    if (list >= states_.size() || row >= states_[list].rows.size() ||
        column >= states_[list].rows[row].size()) {
        return {};
    }
    return states_[list].rows[row][column];
}

std::vector<std::string> FormModel::Row(std::string_view list, std::size_t row) const {
    auto index = IndexOf(list);
    if (!index) {
        return {};
    }
    std::lock_guard lock(mutex_);
    const auto& rows = states_[*index].rows;
    return row < rows.size() ? rows[row] : std::vector<std::string>();
}

bool FormModel::SetCell(std::string_view list, std::size_t row, std::size_t column,
                        std::string text) {
    auto index = IndexOf(list);
    if (!index) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        auto& rows = states_[*index].rows;
        if (row >= rows.size() || column >= rows[row].size()) {
            return false;
        }
        if (rows[row][column] == text) {
            return true;
        }
        rows[row][column] = std::move(text);
    }
    NotifyObservers([&](FormObserver& o) { o.CellChanged(*index, row, column); });
    return true;
}

bool FormModel::CompareAndSetCell(std::string_view list, std::size_t row, std::size_t column,
                                  std::string_view expected, std::string text) {
    auto index = IndexOf(list);
    if (!index) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        auto& rows = states_[*index].rows;
        if (row >= rows.size() || column >= rows[row].size() || rows[row][column] != expected) {
            return false;
        }
        rows[row][column] = std::move(text);
    }
    NotifyObservers([&](FormObserver& o) { o.CellChanged(*index, row, column); });
    return true;
}

std::optional<std::size_t> FormModel::FindRow(std::string_view list, std::size_t column,
                                              std::string_view value, std::size_t from) const {
    auto index = IndexOf(list);
    if (!index) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const auto& rows = states_[*index].rows;
    for (std::size_t row = from; row < rows.size(); ++row) {
        if (column < rows[row].size() && rows[row][column] == value) {
            return row;
        }
    }
    return std::nullopt;
}

void FormModel::ClearRows(std::string_view list) {
    auto index = IndexOf(list);
    if (!index) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        states_[*index].rows.clear();
        states_[*index].selection = -1;
    }
    NotifyObservers([&](FormObserver& o) { o.RowsReset(*index); });
}

bool FormModel::IsCommandName(std::string_view name) {
    if (FindControl(name)) {
        return true;
    }
    for (const ControlSpec& spec : MainWindowControls()) {
        if (spec.kind == ControlKind::kPopupMenu &&
            std::find(spec.items.begin(), spec.items.end(), name) != spec.items.end()) {
            return true;
        }
    }
    return false;
}

void FormModel::SetCommand(std::string_view control, std::function<void()> handler) {
    if (!IsCommandName(control)) {
        return;
    }
    std::lock_guard lock(mutex_);
    commands_[std::string(control)] = std::move(handler);
}

bool FormModel::HasCommand(std::string_view control) const {
    std::lock_guard lock(mutex_);
    return commands_.count(std::string(control)) != 0;
}

void FormModel::Click(std::string_view control) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (auto found = commands_.find(std::string(control)); found != commands_.end()) {
            handler = found->second;
        }
    }
    if (handler) {
        handler();
    }
}

}  // namespace corvane::form
