// The screencast side of the kit: a view inside the program gets the page's picture.
#include <algorithm>
#include <string>
#include <utility>

#include "browser/detail/json_read.h"
#include "browser/detail/json_write.h"
#include "browser/detail/kit.h"
#include "util/base64.h"

namespace corvane::browser::detail {

// The handler is stored before the start command goes out, so the first frame already finds it. An
// unknown page or an empty handler returns false and the browser is never asked.
bool Kit::StartScreencast(SessionId session, const ScreencastOptions& options,
                          FrameHandler onFrame) {
    {
        std::lock_guard lock(mutex_);
        auto* page = pages_.Find(session);
        if (page == nullptr || !onFrame) {
            return false;
        }
        page->onFrame = std::move(onFrame);
    }
    // The lock's scope has ended here, so `mutex_` is not held while the browser answers.
    const auto reply = Call(session, "Page.startScreencast", [&](JsonWriter& w) {
        WriteString(w, "format", "jpeg");
        w.Key("quality");
        w.Int(std::clamp(options.quality, 0, 100));
        // A limit of zero or less is left out of the command instead of being sent as a size.
        if (options.maxWidth > 0) {
            w.Key("maxWidth");
            w.Int(options.maxWidth);
        }
        if (options.maxHeight > 0) {
            w.Key("maxHeight");
            w.Int(options.maxHeight);
        }
        w.Key("everyNthFrame");
        w.Int(std::max(1, options.everyNthFrame));
    });
    return reply.Ok();
}

bool Kit::StopScreencast(SessionId session) {
    {
        std::lock_guard lock(mutex_);
        auto* page = pages_.Find(session);
        if (page == nullptr) {
            return false;
        }
        // Clearing the handler first means that a frame read from now on is still acknowledged but
        // no longer decoded or shown.
        page->onFrame = nullptr;
    }
    return Call(session, "Page.stopScreencast", {}).Ok();
}

void Kit::OnScreencastFrame(SessionId session, const CdpEvent& event) {
    // The handler is copied under the lock and called without it. A frame already posted keeps its
    // copy, so it can still reach the view after StopScreencast has cleared the page's handler.
    FrameHandler onFrame;
    {
        std::lock_guard lock(mutex_);
        if (const auto* page = pages_.Find(session)) {
            onFrame = page->onFrame;
        }
    }
    // This `sessionId` is the number to send back in the acknowledgement, not the kit's `session`.
    const auto* ack = Member(event.params, "sessionId");
    const int frameNumber = ack != nullptr && ack->IsInt() ? ack->GetInt() : 0;
    ScreencastFrame frame;
    if (const auto* metadata = Member(event.params, "metadata")) {
        frame.offsetTop = NumberOf(*metadata, "offsetTop");
        frame.pageScaleFactor = NumberOf(*metadata, "pageScaleFactor", 1);
        frame.deviceWidth = NumberOf(*metadata, "deviceWidth");
        frame.deviceHeight = NumberOf(*metadata, "deviceHeight");
        frame.scrollOffsetX = NumberOf(*metadata, "scrollOffsetX");
        frame.scrollOffsetY = NumberOf(*metadata, "scrollOffsetY");
        frame.timestamp = NumberOf(*metadata, "timestamp");
    }
    // Decoding and the view's handler run off the reader; the browser sends the next
    // frame only after the acknowledgement, so a slow view slows the cast, not the kit.
    frames_.Post([this, session, frameNumber, onFrame = std::move(onFrame),
                  frame = std::move(frame),
                  data = std::string(StringOf(event.params, "data"))]() mutable {
        if (onFrame) {
            // Data that does not decode becomes an empty string: the view is skipped, but the
            // acknowledgement below still goes out.
            frame.jpeg = util::DecodeBase64(data).value_or(std::string());
            if (!frame.jpeg.empty()) {
                onFrame(frame);
            }
        }
        // The page is looked up again because it may have gone while the frame waited in the
        // queue; then nothing is sent.
        if (const auto target = Target(session)) {
            target->connection->Send(
                "Page.screencastFrameAck",
                [&](JsonWriter& w) {
                    w.Key("sessionId");
                    w.Int(frameNumber);
                },
                target->cdpSession);
        }
    });
}

}  // namespace corvane::browser::detail
