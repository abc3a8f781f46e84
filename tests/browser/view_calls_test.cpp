/*
 * Drives a headless browser through the view calls: it sets the view size, receives screencast
 * frames, and sends mouse, text and key input. The fixture first loads the test site's input page,
 * so each test starts from a loaded page. Effects of input are read back from the page's own text,
 * and since they arrive some time after the call returns, the tests poll for them.
 */
#include "browser/view_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>

#include "browser/browser_kit.h"
#include "tests/support/browser_test_support.h"

namespace corvane::browser {
namespace {

using namespace std::chrono_literals;

class ViewCallsTest : public testing::HeadlessBrowserSuite {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up would return from there alone; the macro ends this
        // one too, before session_ is used.
        ASSERT_NO_FATAL_FAILURE(HeadlessBrowserSuite::SetUp());
        ASSERT_TRUE(form_forward_url(session_, site_->Url("/input")));
        ASSERT_TRUE(form_page_wait_loaded(session_, "", 15s));
    }
};

TEST_F(ViewCallsTest, ScreencastDeliversJpegFramesOfTheViewSize) {
    // Guards `jpeg` and `last`, which the frame handler writes while the test polls them.
    ASSERT_TRUE(form_set_view_size(session_, 640, 400));
    std::mutex mutex;
    std::string jpeg;
    ScreencastFrame last;
    ASSERT_TRUE(
        form_start_screencast(session_, ScreencastOptions{}, [&](const ScreencastFrame& frame) {
            std::lock_guard lock(mutex);
            jpeg = frame.jpeg;
            last = frame;
        }));
    const bool framed = testing::Eventually([&] {
        std::lock_guard lock(mutex);
        return !jpeg.empty();
    });
    // Stopped before the first check that can leave the test, because the handler refers to local
    // variables.
    EXPECT_TRUE(form_stop_screencast(session_));
    ASSERT_TRUE(framed);
    std::lock_guard lock(mutex);
    ASSERT_GE(jpeg.size(), 4u);
    // 0xFF 0xD8 is the marker that opens every JPEG stream.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    EXPECT_EQ(last.deviceWidth, 640);
    EXPECT_EQ(last.deviceHeight, 400);
}

TEST_F(ViewCallsTest, MouseClicksAndTypedTextReachThePage) {
    for (const auto action : {MouseAction::kMove, MouseAction::kPress, MouseAction::kRelease}) {
        MouseInput input;
        input.action = action;
        input.x = 50;
        input.y = 70;
        // A move carries no button and a click count of 0; the press and release carry the left
        // button and 1.
        input.button = action == MouseAction::kMove ? MouseButton::kNone : MouseButton::kLeft;
        input.clickCount = action == MouseAction::kMove ? 0 : 1;
        ASSERT_TRUE(form_input_mouse(session_, input));
    }
    EXPECT_TRUE(testing::Eventually([&] { return form_dom_gettext(session_, "#n", 1) == "1"; }));

    // Focus the box with a click, then type.
    for (const auto action : {MouseAction::kPress, MouseAction::kRelease}) {
        MouseInput input;
        input.action = action;
        input.x = 5;
        input.y = 5;
        input.button = MouseButton::kLeft;
        input.clickCount = 1;
        ASSERT_TRUE(form_input_mouse(session_, input));
    }
    // Text outside ASCII goes in as a whole string; the "!" after it takes the key path, so both
    // must land in the box in order.
    ASSERT_TRUE(form_input_text(session_, "你好 abc"));
    KeyInput key;
    key.action = KeyAction::kDown;
    key.key = "!";
    key.text = "!";
    ASSERT_TRUE(form_input_key(session_, key));
    key.action = KeyAction::kUp;
    ASSERT_TRUE(form_input_key(session_, key));
    EXPECT_TRUE(testing::Eventually([&] {
        return form_dom_gettext(session_, "#typed", 1) == "你好 abc!";
    })) << form_dom_gettext(session_, "#typed", 1);
}

}  // namespace
}  // namespace corvane::browser
