#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include <QObject>

#include "app/qt/change_coalescer.h"
#include "form/form_model.h"

namespace corvane::app::qt {

class ControlWidgets;
struct ControlWidget;

// Keeps the widgets and the form model in step both ways. User input writes into the
// model at once (typing, checking, choosing a page, an item or a row; a button click runs
// the control's command). Model changes, from any thread, are noted and shown together on
// the GUI thread a moment later; while they are shown, the widgets' change signals are
// not written back, so a model-driven update never loops.
class FormBinding final : public QObject, private form::FormObserver {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCoalesceInterval{40};

    // Shows the model's whole state at once, then follows it. The model and the widgets
    // must outlive the binding.
    FormBinding(form::FormModel& form, const ControlWidgets& controls, QObject* parent = nullptr);
    ~FormBinding() override;
    FormBinding(const FormBinding&) = delete;
    FormBinding& operator=(const FormBinding&) = delete;

    // Shows every change noted so far, now instead of at the next tick.
    void Flush();

private:
    void ControlChanged(std::size_t control, form::ControlProperty property) override;

    void ConnectInput(const ControlWidget& control);
    void Show(const ControlWidget& control, std::uint8_t properties);
    void ShowText(const ControlWidget& control);
    void ShowChecked(const ControlWidget& control);
    void ShowSelection(const ControlWidget& control);
    bool eventFilter(QObject* watched, QEvent* event) override;

    form::FormModel& form_;
    const ControlWidgets& controls_;
    ChangeCoalescer coalescer_;
    // One bit per ControlProperty for each control of the inventory.
    std::unique_ptr<std::atomic<std::uint8_t>[]> pending_;
    bool showing_ = false;
};

}  // namespace corvane::app::qt
