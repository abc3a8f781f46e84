/*
 * Checks how Qt mouse, wheel and key events are turned into the browser's input records, by
 * calling the mapping functions directly with no window or event loop. Points are scaled from the
 * shown picture to the page, while buttons, modifiers, wheel turns and keys are translated into
 * the browser's terms. Mouse and key mappings return an empty result for an event that is not to
 * be passed on, so tests assert a result before reading it.
 */
#include "app/qt/browser_input_mapping.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::app::qt {
namespace {

using browser::KeyAction;
using browser::MouseAction;
using browser::MouseButton;

TEST(BrowserInputMappingTest, PicturePointsScaleToTheViewport) {
    struct Case {
        FrameGeometry geometry;
        QPointF picture;
        QPointF page;
    };
    // Each geometry gives the picture's size and then the page's; a point is multiplied by page /
    // picture. A 400x300 picture of an 800x600 page doubles (100, 75) to (200, 150). Empty sizes
    // leave the point as it is instead of dividing by zero.
    const Case cases[] = {
        {{QSizeF(800, 600), QSizeF(800, 600)}, QPointF(120, 45), QPointF(120, 45)},
        {{QSizeF(400, 300), QSizeF(800, 600)}, QPointF(100, 75), QPointF(200, 150)},
        {{QSizeF(1600, 900), QSizeF(800, 450)}, QPointF(1600, 0), QPointF(800, 0)},
        {{QSizeF(), QSizeF()}, QPointF(7, 9), QPointF(7, 9)},  // no picture yet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameToPage(c.picture, c.geometry), c.page)
            << c.picture.x() << "," << c.picture.y();
    }
}

TEST(BrowserInputMappingTest, MouseEventsBecomeTheKitsPressesReleasesAndMoves) {
    const auto press = MouseInputFor(QEvent::MouseButtonPress, QPointF(10, 20), Qt::LeftButton,
                                     Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, 1);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->action, MouseAction::kPress);
    EXPECT_EQ(press->button, MouseButton::kLeft);
    EXPECT_EQ(press->clickCount, 1);
    EXPECT_EQ(press->x, 10);
    EXPECT_EQ(press->y, 20);
    EXPECT_EQ(press->modifiers, browser::kModifierShift | browser::kModifierCtrl);

    // Qt reports the second press of a double click as an event type of its own; the page needs it
    // as an ordinary press with a click count of 2.
    const auto second = MouseInputFor(QEvent::MouseButtonDblClick, QPointF(), Qt::RightButton,
                                      Qt::RightButton, Qt::NoModifier, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->action, MouseAction::kPress);
    EXPECT_EQ(second->button, MouseButton::kRight);
    EXPECT_EQ(second->clickCount, 2);

    const auto release = MouseInputFor(QEvent::MouseButtonRelease, QPointF(), Qt::LeftButton,
                                       Qt::NoButton, Qt::NoModifier, 1);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->action, MouseAction::kRelease);

    // Qt names no button for a move, so a drag has to take its button from those held down.
    const auto drag = MouseInputFor(QEvent::MouseMove, QPointF(3, 4), Qt::NoButton,
                                    Qt::MiddleButton, Qt::NoModifier, 1);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->action, MouseAction::kMove);
    EXPECT_EQ(drag->button, MouseButton::kMiddle);

    EXPECT_FALSE(
        MouseInputFor(QEvent::Enter, QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier, 1));
}

TEST(BrowserInputMappingTest, ForwardWheelTurnsScrollUp) {
    // Qt counts 120 units per wheel notch, positive away from the user, while page deltas grow
    // downwards. Both axes are therefore scaled by -100/120: 120 becomes -100, -60 becomes 50 and
    // -240 becomes 200.
    const auto up = WheelInputFor(QPointF(5, 6), QPoint(0, 120), Qt::NoModifier);
    EXPECT_EQ(up.action, MouseAction::kWheel);
    EXPECT_EQ(up.deltaY, -100);
    EXPECT_EQ(up.deltaX, 0);
    const auto sideways = WheelInputFor(QPointF(), QPoint(-60, -240), Qt::NoModifier);
    EXPECT_EQ(sideways.deltaX, 50);
    EXPECT_EQ(sideways.deltaY, 200);
}

TEST(BrowserInputMappingTest, KeysCarryTheirDomNamesAndTheTextTheyType) {
    // `text` is what Qt reports for the key, `typed` what may reach the page; they differ for
    // shortcuts, releases and Backspace.
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        KeyAction action;
        std::string domKey;
        std::string code;
        int virtualKey;
        std::string typed;
    };
    // A press that types something is kDown and carries its text; one that types nothing is
    // kRawDown with none. Ctrl+C shows that the DOM key comes from the key code, as Qt's text
    // there is a control character. The virtual key ignores Shift: "a" and "A" both give 65. For
    // an unknown key the typed character serves as the DOM key, with no code and virtual key 0.
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", KeyAction::kDown, "a", "KeyA", 65, "a"},
        {QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A", KeyAction::kDown, "A", "KeyA", 65,
         "A"},
        // A shortcut types nothing.
        {QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03", KeyAction::kRawDown, "c", "KeyC",
         67, ""},
        {QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", KeyAction::kUp, "a", "KeyA", 65, ""},
        {QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7", KeyAction::kDown, "7", "Digit7", 55,
         "7"},
        {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", KeyAction::kDown, "Enter", "Enter",
         13, "\r"},
        {QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b", KeyAction::kRawDown,
         "Backspace", "Backspace", 8, ""},
        {QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, "", KeyAction::kRawDown, "ArrowLeft",
         "ArrowLeft", 37, ""},
        {QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, "", KeyAction::kRawDown, "ArrowDown",
         "ArrowDown", 40, ""},
        {QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "é", KeyAction::kDown, "é", "", 0, "é"},
    };
    for (const Case& c : cases) {
        const auto input = KeyInputFor(c.type, c.key, c.modifiers, c.text);
        ASSERT_TRUE(input) << c.domKey;
        EXPECT_EQ(input->action, c.action) << c.domKey;
        EXPECT_EQ(input->key, c.domKey);
        EXPECT_EQ(input->code, c.code) << c.domKey;
        EXPECT_EQ(input->windowsVirtualKeyCode, c.virtualKey) << c.domKey;
        EXPECT_EQ(input->text, c.typed) << c.domKey;
    }
    // A key with neither a name nor a character (a lone Shift) is not sent.
    EXPECT_FALSE(KeyInputFor(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, ""));
    // Qt offers a key as ShortcutOverride ahead of its KeyPress; passing on both would send it
    // twice.
    EXPECT_FALSE(KeyInputFor(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier, "a"));
}

}  // namespace
}  // namespace corvane::app::qt
