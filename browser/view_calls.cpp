/*
 * Turns what a view wants from a page into commands of the Chrome DevTools Protocol, addressed to
 * one session. The helpers at the top map the program's enums to the protocol's strings and button
 * bits; the public calls hand the kit a callback that writes the command's parameters as JSON.
 * Nothing is kept here between calls: the kit is one shared instance, and a caller tracks for
 * itself which button or modifier is down. Except for the two screencast calls, which the kit
 * handles itself, the result is whether the command came back Ok.
 */
#include "browser/view_calls.h"

#include <utility>

#include "browser/detail/json_write.h"
#include "browser/detail/kit.h"

namespace corvane::browser {

namespace {

using detail::JsonWriter;
using detail::Kit;
using detail::WriteString;

// kMove leaves the switch and shares the final return, so a value outside the enum is sent as a
// plain move too.
const char* MouseType(MouseAction action) {
    switch (action) {
        case MouseAction::kPress:
            return "mousePressed";
        case MouseAction::kRelease:
            return "mouseReleased";
        case MouseAction::kWheel:
            return "mouseWheel";
        case MouseAction::kMove:
            break;
    }
    return "mouseMoved";
}

const char* ButtonName(MouseButton button) {
    switch (button) {
        case MouseButton::kLeft:
            return "left";
        case MouseButton::kMiddle:
            return "middle";
        case MouseButton::kRight:
            return "right";
        case MouseButton::kNone:
            break;
    }
    return "none";
}

// The "buttons" bit mask of a press or a drag with one button held.
int ButtonMask(MouseButton button) {
    // The bits do not follow the order of MouseButton, where middle comes before right, so the
    // mask cannot be had by shifting the enum value: right is 2 and middle is 4.
    switch (button) {
        case MouseButton::kLeft:
            return 1;
        case MouseButton::kRight:
            return 2;
        case MouseButton::kMiddle:
            return 4;
        case MouseButton::kNone:
            break;
    }
    return 0;
}

const char* KeyType(KeyAction action) {
    switch (action) {
        case KeyAction::kUp:
            return "keyUp";
        case KeyAction::kRawDown:
            return "rawKeyDown";
        case KeyAction::kChar:
            return "char";
        case KeyAction::kDown:
            break;
    }
    return "keyDown";
}

}  // namespace

bool form_start_screencast(SessionId session, const ScreencastOptions& options,
                           FrameHandler onFrame) {
    return Kit::Instance().StartScreencast(session, options, std::move(onFrame));
}

bool form_stop_screencast(SessionId session) {
    return Kit::Instance().StopScreencast(session);
}

bool form_set_view_size(SessionId session, int width, int height) {
    // Refused before anything is sent, because the protocol reads a zero width or height as "no
    // override" and not as a size.
    if (width <= 0 || height <= 0) {
        return false;
    }
    return Kit::Instance()
        .Call(session, "Emulation.setDeviceMetricsOverride",
              [&](JsonWriter& w) {
                  w.Key("width");
                  w.Int(width);
                  w.Key("height");
                  w.Int(height);
                  // A factor of 1 makes one CSS pixel one device pixel, whatever the scaling of
                  // the screen the program runs on.
                  w.Key("deviceScaleFactor");
                  w.Int(1);
                  w.Key("mobile");
                  w.Bool(false);
              })
        .Ok();
}

bool form_input_mouse(SessionId session, const MouseInput& input) {
    return Kit::Instance()
        .Call(session, "Input.dispatchMouseEvent",
              [&](JsonWriter& w) {
                  WriteString(w, "type", MouseType(input.action));
                  w.Key("x");
                  w.Double(input.x);
                  w.Key("y");
                  w.Double(input.y);
                  w.Key("modifiers");
                  w.Int(input.modifiers);
                  WriteString(w, "button", ButtonName(input.button));
                  w.Key("buttons");
                  // "button" names the button the event is about, "buttons" those still held after
                  // it. A right press sends "right" with 2 and its release "right" with 0; a move
                  // with kLeft sends "left" with 1, which the page sees as a drag.
                  w.Int(input.action == MouseAction::kRelease ? 0 : ButtonMask(input.button));
                  w.Key("clickCount");
                  w.Int(input.clickCount);
                  // Deltas belong to wheel events alone; values left in the input of another
                  // action are not sent.
                  if (input.action == MouseAction::kWheel) {
                      w.Key("deltaX");
                      w.Double(input.deltaX);
                      w.Key("deltaY");
                      w.Double(input.deltaY);
                  }
              })
        .Ok();
}

bool form_input_key(SessionId session, const KeyInput& input) {
    return Kit::Instance()
        .Call(session, "Input.dispatchKeyEvent",
              [&](JsonWriter& w) {
                  WriteString(w, "type", KeyType(input.action));
                  w.Key("modifiers");
                  w.Int(input.modifiers);
                  // Empty strings and a zero key code count as not given, and their members are
                  // left out instead of being sent empty.
                  if (!input.key.empty()) {
                      WriteString(w, "key", input.key);
                  }
                  if (!input.code.empty()) {
                      WriteString(w, "code", input.code);
                  }
                  // A key that types nothing, such as an arrow, comes with empty text and gets
                  // neither member; otherwise the same string fills both.
                  if (!input.text.empty()) {
                      WriteString(w, "text", input.text);
                      WriteString(w, "unmodifiedText", input.text);
                  }
                  if (input.windowsVirtualKeyCode != 0) {
                      w.Key("windowsVirtualKeyCode");
                      w.Int(input.windowsVirtualKeyCode);
                  }
              })
        .Ok();
}

// The whole text goes in as one insertion with no key events, so a page that listens for keydown
// needs form_input_key instead.
bool form_input_text(SessionId session, std::string_view text) {
    return Kit::Instance()
        .Call(session, "Input.insertText", [&](JsonWriter& w) { WriteString(w, "text", text); })
        .Ok();
}

}  // namespace corvane::browser
