#pragma once

#include <cstddef>

namespace corvane::form {

enum class ControlProperty { kText, kChecked, kSelection, kProgress };

// Told about every change of the form model, on the thread that made it, after the
// model's lock was released. Implementations must be quick: the Qt view only notes what
// changed and repaints later.
class FormObserver {
public:
    virtual ~FormObserver() = default;
    virtual void ControlChanged(std::size_t /*control*/, ControlProperty /*property*/) {}
    virtual void RowsInserted(std::size_t /*list*/, std::size_t /*first*/, std::size_t /*count*/) {}
    virtual void CellChanged(std::size_t /*list*/, std::size_t /*row*/, std::size_t /*column*/) {}
    virtual void RowsReset(std::size_t /*list*/) {}
};

}  // namespace corvane::form
