/*
 * Translates single Qt mouse, wheel and key events into the browser kit's input structures and
 * keeps no state between calls. Pointer positions take two steps: FrameToPage converts a picture
 * point, and MouseInputFor or WheelInputFor then copies the page point it is given unchanged. The
 * mouse, wheel and key builders share KitModifiers. Keys are looked up by name first, then as
 * letters, digits and finally printable text. The click count has to come from the caller, since
 * nothing here remembers earlier presses.
 */
#include "app/qt/browser_input_mapping.h"

#include <array>
#include <string_view>

#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {

constexpr double kPixelsPerNotch = 100;
constexpr double kAnglePerNotch = 120;

// One row of the table KeyInputFor searches before it looks at the typed text. An empty text marks
// a key that goes down raw.
struct NamedKey {
    int qtKey;
    std::string_view key;   // DOM KeyboardEvent.key
    std::string_view code;  // DOM KeyboardEvent.code
    int virtualKey;
    std::string_view text;  // what the key types, if anything
};

// Keys without a printable character of their own, and the two that type one by name.
constexpr std::array<NamedKey, 17> kNamedKeys = {{
    {Qt::Key_Return, "Enter", "Enter", 13, "\r"},
    {Qt::Key_Enter, "Enter", "NumpadEnter", 13, "\r"},
    {Qt::Key_Space, " ", "Space", 32, " "},
    {Qt::Key_Backspace, "Backspace", "Backspace", 8, ""},
    {Qt::Key_Tab, "Tab", "Tab", 9, ""},
    {Qt::Key_Backtab, "Tab", "Tab", 9, ""},
    {Qt::Key_Escape, "Escape", "Escape", 27, ""},
    {Qt::Key_Delete, "Delete", "Delete", 46, ""},
    {Qt::Key_Insert, "Insert", "Insert", 45, ""},
    {Qt::Key_Home, "Home", "Home", 36, ""},
    {Qt::Key_End, "End", "End", 35, ""},
    {Qt::Key_PageUp, "PageUp", "PageUp", 33, ""},
    {Qt::Key_PageDown, "PageDown", "PageDown", 34, ""},
    {Qt::Key_Left, "ArrowLeft", "ArrowLeft", 37, ""},
    {Qt::Key_Up, "ArrowUp", "ArrowUp", 38, ""},
    {Qt::Key_Right, "ArrowRight", "ArrowRight", 39, ""},
    {Qt::Key_Down, "ArrowDown", "ArrowDown", 40, ""},
}};

browser::MouseButton KitButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return browser::MouseButton::kLeft;
        case Qt::RightButton:
            return browser::MouseButton::kRight;
        case Qt::MiddleButton:
            return browser::MouseButton::kMiddle;
        default:
            return browser::MouseButton::kNone;
    }
}

// The button a drag holds, as the page reports it with a move.
browser::MouseButton HeldButton(Qt::MouseButtons buttons) {
    // A move carries one button at most, so with several held the left wins over the right, and
    // the right over the middle.
    if (buttons & Qt::LeftButton) {
        return browser::MouseButton::kLeft;
    }
    if (buttons & Qt::RightButton) {
        return browser::MouseButton::kRight;
    }
    if (buttons & Qt::MiddleButton) {
        return browser::MouseButton::kMiddle;
    }
    return browser::MouseButton::kNone;
}

}  // namespace

QPointF FrameToPage(QPointF picturePoint, const FrameGeometry& geometry) {
    // Guards the divisions below: a size counts as empty when either side is zero or less.
    if (geometry.picture.isEmpty() || geometry.viewport.isEmpty()) {
        return picturePoint;
    }
    // For a 640x360 picture of a 1280x720 viewport, the point (320, 180) becomes (640, 360). Each
    // axis is scaled on its own, so the two shapes need not match.
    return {picturePoint.x() * geometry.viewport.width() / geometry.picture.width(),
            picturePoint.y() * geometry.viewport.height() / geometry.picture.height()};
}

std::int32_t KitModifiers(Qt::KeyboardModifiers modifiers) {
    std::int32_t kit = 0;
    if (modifiers & Qt::AltModifier) {
        kit |= browser::kModifierAlt;
    }
    if (modifiers & Qt::ControlModifier) {
        kit |= browser::kModifierCtrl;
    }
    if (modifiers & Qt::MetaModifier) {
        kit |= browser::kModifierMeta;
    }
    if (modifiers & Qt::ShiftModifier) {
        kit |= browser::kModifierShift;
    }
    return kit;
}

std::optional<browser::MouseInput> MouseInputFor(QEvent::Type type, QPointF pagePoint,
                                                 Qt::MouseButton button, Qt::MouseButtons buttons,
                                                 Qt::KeyboardModifiers modifiers, int clickCount) {
    browser::MouseInput input;
    input.x = pagePoint.x();
    input.y = pagePoint.y();
    input.modifiers = KitModifiers(modifiers);
    switch (type) {
        case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second press, so it has to become a press too;
        // otherwise the page would get a release with no press before it. Only the click count
        // tells the two apart.
        case QEvent::MouseButtonDblClick:
            input.action = browser::MouseAction::kPress;
            input.button = KitButton(button);
            input.clickCount = clickCount;
            break;
        case QEvent::MouseButtonRelease:
            input.action = browser::MouseAction::kRelease;
            input.button = KitButton(button);
            input.clickCount = clickCount;
            break;
        case QEvent::MouseMove:
            input.action = browser::MouseAction::kMove;
            // Qt reports no button as the cause of a move, so the button comes from the set being
            // held. The click count keeps its default here.
            input.button = HeldButton(buttons);
            break;
        default:
            return std::nullopt;
    }
    return input;
}

browser::MouseInput WheelInputFor(QPointF pagePoint, QPoint angleDelta,
                                  Qt::KeyboardModifiers modifiers) {
    browser::MouseInput input;
    input.action = browser::MouseAction::kWheel;
    input.x = pagePoint.x();
    input.y = pagePoint.y();
    input.modifiers = KitModifiers(modifiers);
    // The sign flips because Qt counts a forward turn as positive while a page scrolls down for
    // positive values: 120 becomes -100. The constants are doubles, so the small steps of a fine
    // wheel or touchpad survive: 15 becomes -12.5.
    input.deltaX = -angleDelta.x() * kPixelsPerNotch / kAnglePerNotch;
    input.deltaY = -angleDelta.y() * kPixelsPerNotch / kAnglePerNotch;
    return input;
}

std::optional<browser::KeyInput> KeyInputFor(QEvent::Type type, int key,
                                             Qt::KeyboardModifiers modifiers, const QString& text) {
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return std::nullopt;
    }
    const bool press = type == QEvent::KeyPress;
    browser::KeyInput input;
    input.modifiers = KitModifiers(modifiers);
    // With Ctrl, Alt or Meta held a key is a shortcut and types nothing.
    const bool typing = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));

    bool known = false;
    // The table goes first because it knows what the typed text cannot tell: Return's "\r" is not
    // printable and would be dropped below, and a space would get no code.
    for (const NamedKey& named : kNamedKeys) {
        if (named.qtKey == key) {
            input.key = named.key;
            input.code = named.code;
            input.windowsVirtualKeyCode = named.virtualKey;
            if (typing) {
                input.text = named.text;
            }
            known = true;
            break;
        }
    }
    if (!known) {
        const std::string typed = ToUtf8(text);
        // Ctrl with a letter can deliver a control character as its text. That must not end up as
        // the key's name, so such text counts as not printable.
        const bool printable = !text.isEmpty() && text.at(0).isPrint();
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            const char letter = static_cast<char>('A' + (key - Qt::Key_A));
            input.code = std::string("Key") + letter;
            input.windowsVirtualKeyCode = letter;
            // Shift+A arrives with the text "A" and gives key "A", code "KeyA" and virtual key 65.
            // Ctrl+A without printable text falls back to key "a", and code and virtual key stay
            // the same.
            input.key = printable ? typed : std::string(1, static_cast<char>(letter - 'A' + 'a'));
        } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            const char digit = static_cast<char>('0' + (key - Qt::Key_0));
            input.code = std::string("Digit") + digit;
            input.windowsVirtualKeyCode = digit;
            input.key = printable ? typed : std::string(1, digit);
        } else if (printable) {
            // Other characters, such as punctuation or Chinese text, are known by their text
            // alone; code and virtual key keep their defaults.
            input.key = typed;
        } else {
            return std::nullopt;
        }
        if (typing && printable) {
            input.text = typed;
        }
    }
    if (!press) {
        input.action = browser::KeyAction::kUp;
        // A release types nothing, so the text filled in above is dropped, while key and code stay
        // to tell the page which key came up.
        input.text.clear();
    } else {
        // A key that types goes down with its text (the page sees keydown, keypress and
        // input); the others go down raw.
        input.action =
            input.text.empty() ? browser::KeyAction::kRawDown : browser::KeyAction::kDown;
    }
    return input;
}

}  // namespace corvane::app::qt
