#pragma once

#include <string_view>

#include "browser/kit_types.h"
#include "browser/view_types.h"

// What a view inside the program needs to show a page and let the user work in it:
// the page's pictures as a screencast, its viewport size, and input events.
namespace corvane::browser {

// Starts sending the page's pictures to `onFrame`; a second start replaces the handler.
bool form_start_screencast(SessionId session, const ScreencastOptions& options,
                           FrameHandler onFrame);
bool form_stop_screencast(SessionId session);

// Lays the page out for a view of this size in CSS pixels.
bool form_set_view_size(SessionId session, int width, int height);

bool form_input_mouse(SessionId session, const MouseInput& input);
bool form_input_key(SessionId session, const KeyInput& input);
// Types `text` into the focused element, as an input method would.
bool form_input_text(SessionId session, std::string_view text);

}  // namespace corvane::browser
