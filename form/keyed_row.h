#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "form/control_name.h"
#include "form/form_model.h"

namespace corvane::form {

// A row known by the value of its key column, for work that takes long between reading a
// row and writing its result: the row is found wherever the list has moved it by then, and
// left alone once no row holds the key (the list was cleared). Meant for the one thread
// that owns the work, but safe to use from its callbacks too.
class KeyedRow {
public:
    KeyedRow(FormModel& form, ControlName list, std::size_t keyColumn, std::string key,
             std::size_t row)
        : form_(form), list_(list), keyColumn_(keyColumn), key_(std::move(key)), hint_(row) {}
    KeyedRow(const KeyedRow&) = delete;
    KeyedRow& operator=(const KeyedRow&) = delete;

    // False when no row of the list holds the key any more.
    bool Set(std::size_t column, std::string text) {
        return Remember(
            form_.SetCellOfKey(list_, keyColumn_, key_, hint_.load(), column, std::move(text)));
    }
    // Writes only when the cell still says `expected`.
    bool CompareAndSet(std::size_t column, std::string_view expected, std::string text) {
        return Remember(form_.SetCellOfKey(list_, keyColumn_, key_, hint_.load(), column,
                                           std::move(text), expected));
    }

private:
    bool Remember(std::optional<std::size_t> row) {
        if (row) {
            hint_.store(*row);
        }
        return row.has_value();
    }

    FormModel& form_;
    const ControlName list_;
    const std::size_t keyColumn_;
    const std::string key_;
    std::atomic<std::size_t> hint_;
};

}  // namespace corvane::form
