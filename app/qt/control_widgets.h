#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <QWidget>

#include "form/form_model.h"

class QButtonGroup;
class QLabel;

namespace corvane::app::qt {

class ListSortFilterModel;
class ListTableModel;

// The widget that shows one control of the inventory, with what binding it needs.
struct ControlWidget {
    const form::ControlSpec* spec = nullptr;
    std::size_t index = 0;
    // nullptr for pop-up menus, which are built when they open.
    QWidget* widget = nullptr;
    // A caption with gaps that boxes sit in: the pieces after the first, which the widget
    // itself shows.
    std::vector<QLabel*> captionTail;
    // The status bar's text.
    QLabel* statusText = nullptr;
    // Radio buttons of one page and group box: the form model keeps them exclusive, the
    // group keeps a click on the checked one from unchecking it.
    QButtonGroup* radioGroup = nullptr;
    ListTableModel* listModel = nullptr;
    // What the list view shows of listModel: sorted and filtered, in rows of its own.
    ListSortFilterModel* viewModel = nullptr;
};

// One widget per control of the inventory, named after it (objectName) and labelled with
// its caption (text and accessible name), showing the form model's state at creation.
// The widgets have no parent until the page layouts place them; the layouts also give an
// edit box the accessible name of the label beside it.
class ControlWidgets {
public:
    // `owner` parents the radio button groups.
    ControlWidgets(form::FormModel& form, QObject* owner);
    ControlWidgets(const ControlWidgets&) = delete;
    ControlWidgets& operator=(const ControlWidgets&) = delete;

    const std::vector<ControlWidget>& All() const { return controls_; }
    const ControlWidget& At(std::size_t index) const { return controls_[index]; }
    const ControlWidget* Find(std::string_view name) const;
    QWidget* Widget(std::string_view name) const;
    template <typename T>
    T* As(std::string_view name) const {
        return qobject_cast<T*>(Widget(name));
    }

private:
    static void Create(ControlWidget& control, form::FormModel& form);

    std::vector<ControlWidget> controls_;
};

}  // namespace corvane::app::qt
