/*
 * Keeps the form model and the Qt widgets in step, in both directions. A model change arrives in
 * ControlChanged, which only marks the property in pending_ and pokes the coalescer; Flush later
 * reads the current values from the model and puts them into the widgets. User input goes the
 * other way, through the handlers that ConnectInput attaches. Setting a widget from Flush raises
 * the same Qt signals as typing does, so showing_ is true meanwhile and the handlers of those
 * signals then leave the model alone.
 */
#include "app/qt/form_binding.h"

#include <string>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>

#include "app/qt/button_mnemonics.h"
#include "app/qt/control_widgets.h"
#include "app/qt/framed_caption.h"
#include "app/qt/list_sort_filter_model.h"
#include "app/qt/list_table_model.h"
#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {

using form::ControlKind;
using form::ControlProperty;

// Gives each property its own bit in a one-byte mask: a property with value 2 becomes 1 << 2 = 4.
// Values must stay below 8, or the bit is lost in the cast.
constexpr std::uint8_t Bit(ControlProperty property) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(property));
}
constexpr std::uint8_t kAllProperties =
    Bit(ControlProperty::kText) | Bit(ControlProperty::kChecked) |
    Bit(ControlProperty::kSelection) | Bit(ControlProperty::kProgress);

// Buttons, check boxes and group boxes read "&" as a shortcut marker; captions mean it
// literally.
QString LiteralAmpersands(QString text) {
    // A caption "A&B" becomes "A&&B", which Qt draws as "A&B"; undoubled, the "&" would vanish and
    // make B a shortcut.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A framed caption shows its pieces: the first on the control itself, the rest on the
// labels between its boxes. Pieces beyond the labels join the last one.
template <typename SetHead>
void ShowFramedCaption(const ControlWidget& control, const QString& caption, SetHead setHead) {
    // With two tail labels and the pieces a, b, c, d, the head shows a, the first label b and the
    // last one "c d". With fewer pieces than labels, the labels left over are emptied, so no old
    // text stays behind.
    const auto pieces = CaptionPieces(ToUtf8(caption));
    setHead(pieces.empty() ? QString() : ToQString(pieces[0]));
    const std::size_t tails = control.captionTail.size();
    for (std::size_t i = 0; i < tails; ++i) {
        QString text = i + 1 < pieces.size() ? ToQString(pieces[i + 1]) : QString();
        for (std::size_t extra = i + 2; i + 1 == tails && extra < pieces.size(); ++extra) {
            text += QLatin1Char(' ') + ToQString(pieces[extra]);
        }
        control.captionTail[i]->setText(text);
    }
}

// Brings the box to `text` with the smallest change and scrolls to the end. With "a\nb" shown and
// "a\nb\nc" wanted, only "\nc" is inserted. Equal text returns early, which leaves the cursor and
// scroll position where the user has them.
void ShowMultilineText(QPlainTextEdit& edit, const QString& text) {
    const QString shown = edit.toPlainText();
    if (shown == text) {
        return;
    }
    if (!shown.isEmpty() && text.startsWith(shown)) {
        // Appending (the log pane's usual change) keeps what is shown and adds the rest.
        QTextCursor cursor(edit.document());
        // A cursor of its own on the document inserts at the end wherever the user's cursor
        // stands, and without replacing a selection.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(shown.size()));
    } else {
        // Also the way for an empty box, since every text starts with the empty string.
        edit.setPlainText(text);
    }
    // The newest line is the one to see, as in a log.
    edit.moveCursor(QTextCursor::End);
    edit.ensureCursorVisible();
}

}  // namespace

// The order of the steps matters. All properties are marked before the first Flush, so that it
// fills every widget. The observer is added before that Flush, so a change made in between is
// marked and not missed. Input is connected last, when the widgets already show the model's state.
FormBinding::FormBinding(form::FormModel& form, const ControlWidgets& controls, QObject* parent)
    : QObject(parent),
      form_(form),
      controls_(controls),
      coalescer_(kCoalesceInterval, this),
      pending_(new std::atomic<std::uint8_t>[controls.All().size()]) {
    for (std::size_t i = 0; i < controls.All().size(); ++i) {
        pending_[i].store(kAllProperties, std::memory_order_relaxed);
    }
    connect(&coalescer_, &ChangeCoalescer::due, this, &FormBinding::Flush);
    form_.AddObserver(this);
    Flush();
    for (const ControlWidget& control : controls.All()) {
        ConnectInput(control);
    }
}

FormBinding::~FormBinding() {
    // Done before the members go, so the model does not call into a binding whose pending_ and
    // coalescer_ are destroyed.
    form_.RemoveObserver(this);
}

// Touches no widget and carries no value: repeated changes to one property before the next Flush
// set the same bit and cost one update, which shows the latest value. An index beyond the widgets
// is ignored.
void FormBinding::ControlChanged(std::size_t control, form::ControlProperty property) {
    if (control >= controls_.All().size()) {
        return;
    }
    // The bit is set before the poke; the other way round, a Flush could run in between and find
    // nothing to show.
    pending_[control].fetch_or(Bit(property), std::memory_order_acq_rel);
    coalescer_.Poke();
}

// Shows all marked properties and clears their marks. It runs once from the constructor and then
// whenever the coalescer is due.
void FormBinding::Flush() {
    showing_ = true;
    for (const ControlWidget& control : controls_.All()) {
        // Reads and clears the marks in one atomic step, before the model is read. A change that
        // comes in while the control is being shown sets its bit again and is handled by the next
        // Flush. Marks of a control without a widget are simply dropped.
        const std::uint8_t properties =
            pending_[control.index].exchange(0, std::memory_order_acq_rel);
        if (properties != 0 && control.widget) {
            Show(control, properties);
        }
    }
    showing_ = false;
}

void FormBinding::Show(const ControlWidget& control, std::uint8_t properties) {
    if (properties & Bit(ControlProperty::kText)) {
        ShowText(control);
    }
    if (properties & Bit(ControlProperty::kChecked)) {
        ShowChecked(control);
    }
    if (properties & Bit(ControlProperty::kSelection)) {
        ShowSelection(control);
    }
    if (properties & Bit(ControlProperty::kProgress)) {
        if (auto* progress = qobject_cast<QProgressBar*>(control.widget)) {
            progress->setValue(form_.ProgressAt(control.index));
        }
    }
}

// Puts the model's text where the kind of control shows it. Captions also become the accessible
// name, whole and without doubled ampersands, even when a framed caption is split over several
// labels. Kinds not listed have no text to show here.
void FormBinding::ShowText(const ControlWidget& control) {
    const std::string utf8 = form_.TextAt(control.index);
    const QString text = ToQString(utf8);
    QWidget* widget = control.widget;
    const bool framed = !control.captionTail.empty();
    switch (control.spec->kind) {
        case ControlKind::kLabel: {
            auto* label = static_cast<QLabel*>(widget);
            if (framed) {
                ShowFramedCaption(control, text,
                                  [label](const QString& head) { label->setText(head); });
            } else {
                label->setText(text);
            }
            widget->setAccessibleName(text);
            break;
        }
        case ControlKind::kButton:
        case ControlKind::kCheckBox:
        case ControlKind::kRadioButton: {
            auto* button = static_cast<QAbstractButton*>(widget);
            if (framed) {
                ShowFramedCaption(control, text, [button](const QString& head) {
                    button->setText(LiteralAmpersands(head));
                });
            } else {
                // Ampersands are doubled before the shortcut marker is added; doubling afterwards
                // would turn the marker into a plain character.
                button->setText(WithMnemonic(control.spec->name, LiteralAmpersands(text)));
            }
            widget->setAccessibleName(text);
            break;
        }
        case ControlKind::kGroupBox:
            static_cast<QGroupBox*>(widget)->setTitle(LiteralAmpersands(text));
            widget->setAccessibleName(text);
            break;
        case ControlKind::kEditBox:
            if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                // What the user types comes back from the model as the same text. Setting it again
                // would move the cursor to the end in the middle of typing.
                if (line->text() != text) {
                    line->setText(text);
                }
            } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
                ShowMultilineText(*multi, MultilineToQt(utf8));
            }
            break;
        case ControlKind::kStatusBar:
            control.statusText->setText(text);
            break;
        default:
            break;
    }
}

void FormBinding::ShowChecked(const ControlWidget& control) {
    auto* button = qobject_cast<QAbstractButton*>(control.widget);
    // Push buttons are QAbstractButtons too, but have no checked state unless made checkable.
    if (!button || !button->isCheckable()) {
        return;
    }
    const bool checked = form_.CheckedAt(control.index);
    if (button->isChecked() == checked) {
        return;
    }
    // An exclusive group refuses to uncheck its checked button; the model may leave a
    // group with none checked (restored settings), so the group steps aside meanwhile.
    QButtonGroup* group = control.radioGroup;
    const bool exclusive = group && group->exclusive();
    if (exclusive) {
        group->setExclusive(false);
    }
    // While the group is not exclusive, checking this button leaves the others as they are; each
    // follows the model in its own update.
    button->setChecked(checked);
    if (exclusive) {
        group->setExclusive(true);
    }
}

void FormBinding::ShowSelection(const ControlWidget& control) {
    const int selection = form_.SelectionAt(control.index);
    if (auto* tabs = qobject_cast<QTabWidget*>(control.widget)) {
        // An index without a page leaves the current tab as it is.
        if (selection >= 0 && selection < tabs->count()) {
            tabs->setCurrentIndex(selection);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(control.widget)) {
        // With three entries, 2 selects the last, 3 changes nothing, and any negative value clears
        // the choice.
        if (selection < combo->count()) {
            combo->setCurrentIndex(selection < 0 ? -1 : selection);
        }
    } else if (auto* view = qobject_cast<QTableView*>(control.widget)) {
        // The row may have been appended a moment ago: the view must know it first.
        control.listModel->Flush();
        QItemSelectionModel* selectionModel = view->selectionModel();
        // The view may be sorted or filtered: the model's row is shown in a row of its own,
        // or not at all.
        const int shownRow = control.viewModel->ViewRow(selection);
        // Whole rows are selected because the input handler asks for selectedRows, which lists
        // only rows selected in full.
        if (shownRow >= 0) {
            selectionModel->setCurrentIndex(
                control.viewModel->index(shownRow, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            // This can raise selectionChanged, but showing_ is set during a Flush, so a row that
            // is merely filtered out stays selected in the model.
            selectionModel->clear();
        }
    }
}

// Attaches the handlers that carry user input to the model. They capture the control's name by
// value. Signals that Qt also raises for changes made by code are checked against showing_; those
// that only the user causes are not.
void FormBinding::ConnectInput(const ControlWidget& control) {
    const form::ControlSpec* spec = control.spec;
    const form::ControlName name = form::ControlName::AtIndex(control.index);
    QWidget* widget = control.widget;
    switch (spec->kind) {
        case ControlKind::kLabel:
            // A label with a command (the quote label) acts on a left mouse press.
            widget->installEventFilter(this);
            break;
        case ControlKind::kEditBox:
            if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                connect(line, &QLineEdit::textChanged, this, [this, name](const QString& text) {
                    if (!showing_) {
                        form_.SetText(name, ToUtf8(text));
                    }
                });
                // Enter in a one-line box with a command (当前网址) runs it, on what was typed.
                connect(line, &QLineEdit::returnPressed, this, [this, name] {
                    // textChanged has already put the typed text into the model by now, so the
                    // command finds it there.
                    if (form_.HasCommand(name)) {
                        form_.Click(name);
                    }
                });
            } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
                connect(multi, &QPlainTextEdit::textChanged, this, [this, name, multi] {
                    if (!showing_) {
                        form_.SetText(name, MultilineToModel(multi->toPlainText()));
                    }
                });
            }
            break;
        case ControlKind::kButton:
            // Qt emits clicked only when the button is activated, not when its text or state is
            // set, so showing_ needs no check.
            connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this,
                    [this, name] { form_.Click(name); });
            break;
        case ControlKind::kCheckBox:
            connect(static_cast<QCheckBox*>(widget), &QCheckBox::toggled, this,
                    [this, name](bool checked) {
                        if (!showing_) {
                            form_.SetChecked(name, checked);
                        }
                    });
            break;
        case ControlKind::kRadioButton:
            // Only the newly checked button speaks: the model unchecks the others.
            connect(static_cast<QRadioButton*>(widget), &QRadioButton::toggled, this,
                    [this, name](bool checked) {
                        // Moving from one radio button to another raises two signals, false for
                        // the old and true for the new; only the second is passed on.
                        if (!showing_ && checked) {
                            form_.SetChecked(name, true);
                        }
                    });
            break;
        case ControlKind::kComboBox:
            connect(static_cast<QComboBox*>(widget), &QComboBox::currentIndexChanged, this,
                    [this, name](int index) {
                        if (!showing_) {
                            form_.SetSelection(name, index);
                        }
                    });
            break;
        case ControlKind::kTabControl:
            connect(static_cast<QTabWidget*>(widget), &QTabWidget::currentChanged, this,
                    [this, name](int index) {
                        if (!showing_) {
                            form_.SetSelection(name, index);
                        }
                    });
            break;
        case ControlKind::kListView: {
            auto* view = static_cast<QTableView*>(widget);
            ListTableModel* model = control.listModel;
            ListSortFilterModel* shown = control.viewModel;
            connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this, name, view, model, shown] {
                        // While the list model flushes, its row changes can shift the selection by
                        // themselves; that is not the user's choice and must not reach the model.
                        if (showing_ || model->Flushing()) {
                            return;
                        }
                        const QModelIndexList rows = view->selectionModel()->selectedRows();
                        // The view's row is translated back to the form's. With three rows shown
                        // in reverse, a click on view row 0 selects form row 2. No selected row
                        // gives -1; of several, only the first returned is passed on.
                        form_.SetSelection(
                            name, rows.isEmpty() ? -1 : shown->FormRow(rows.front().row()));
                    });
            break;
        }
        default:
            break;
    }
}

// Receives the events of the labels, on which ConnectInput installs this filter. The command is
// looked up by objectName at each press, so one registered after the binding was built works too.
// A press that runs a command is consumed; everything else goes on to the label.
bool FormBinding::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto command = form::CommandName::Find(ToUtf8(watched->objectName()));
        if (command && form_.HasCommand(*command)) {
            form_.Click(*command);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane::app::qt
