#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Values of the calls that let a view inside the program show a page and pass the
// user's input to it (view_calls.h).
namespace corvane::browser {

struct ScreencastOptions {
    std::int32_t quality = 80;  // JPEG quality, 0-100
    std::int32_t maxWidth = 0;  // 0: the page's own size
    std::int32_t maxHeight = 0;
    std::int32_t everyNthFrame = 1;
};

struct ScreencastFrame {
    std::string jpeg;  // the picture, JPEG bytes
    double offsetTop = 0;
    double pageScaleFactor = 1;
    double deviceWidth = 0;
    double deviceHeight = 0;
    double scrollOffsetX = 0;
    double scrollOffsetY = 0;
    double timestamp = 0;  // seconds, when the browser painted it
};

// Gets each frame on a thread of the kit; the browser sends the next frame after the
// handler has returned.
using FrameHandler = std::function<void(const ScreencastFrame&)>;

// Modifier bits as the browser counts them.
enum InputModifier : std::int32_t {
    kModifierAlt = 1,
    kModifierCtrl = 2,
    kModifierMeta = 4,
    kModifierShift = 8,
};

enum class MouseAction { kMove, kPress, kRelease, kWheel };
enum class MouseButton { kNone, kLeft, kMiddle, kRight };

// A mouse event at a point of the page's viewport, in CSS pixels.
struct MouseInput {
    MouseAction action = MouseAction::kMove;
    double x = 0;
    double y = 0;
    MouseButton button = MouseButton::kNone;
    std::int32_t clickCount = 0;
    double deltaX = 0;  // wheel only
    double deltaY = 0;
    std::int32_t modifiers = 0;
};

enum class KeyAction { kDown, kUp, kRawDown, kChar };

// A key event; key and code as in the DOM's KeyboardEvent ("Enter", "KeyA"), text for
// keys that type a character.
struct KeyInput {
    KeyAction action = KeyAction::kDown;
    std::string key;
    std::string code;
    std::string text;
    std::int32_t windowsVirtualKeyCode = 0;
    std::int32_t modifiers = 0;
};

}  // namespace corvane::browser
