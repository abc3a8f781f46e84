/*
 * Reads and drives a page mostly by evaluating one JavaScript expression in it through the Kit and
 * turning the reply into a text, a truth value or a number. Failure, an exception in the page and
 * a value of the wrong type all collapse into the empty answer, so callers cannot tell them apart.
 * Navigation, reload and load state go to the Kit directly, and wheel scrolling sends an input
 * event.
 */
#include "browser/page_calls.h"

#include <algorithm>

#include "browser/detail/json_read.h"
#include "browser/detail/kit.h"
#include "browser/detail/page_scripts.h"
#include "util/digest.h"
#include "util/stop_state.h"

namespace corvane::browser {

namespace {

using detail::CdpReply;
using detail::JsonWriter;
using detail::Kit;
namespace scripts = detail::page_scripts;

constexpr auto kTextPoll = std::chrono::milliseconds(200);

CdpReply Evaluate(SessionId session, const std::string& expression) {
    return Kit::Instance().Call(session, "Runtime.evaluate", [&](JsonWriter& w) {
        w.Key("expression");
        w.String(expression.data(), static_cast<rapidjson::SizeType>(expression.size()));
        // Without this the browser returns objects and arrays as remote handles with no value, and
        // the two-number array of the viewport centre could not be read.
        w.Key("returnByValue");
        w.Bool(true);
    });
}

// The value the expression gave, or nullptr when it failed or threw.
const rapidjson::Value* ValueOf(const CdpReply& reply) {
    const auto& result = reply.Result();
    // An expression that throws still gets a normal reply; only "exceptionDetails" gives it away.
    if (!result.IsObject() || detail::Member(result, "exceptionDetails") != nullptr) {
        return nullptr;
    }
    const auto* remote = detail::Member(result, "result");
    return remote == nullptr ? nullptr : detail::Member(*remote, "value");
}

std::string EvaluateText(SessionId session, const std::string& expression) {
    // The reply has to stay in a named local, since the value found in it points into the reply's
    // own storage.
    const auto reply = Evaluate(session, expression);
    const auto* value = ValueOf(reply);
    if (value == nullptr || !value->IsString()) {
        return {};
    }
    // Taking the length along keeps text that contains NUL characters whole.
    return std::string(value->GetString(), value->GetStringLength());
}

bool EvaluateTrue(SessionId session, const std::string& expression) {
    const auto reply = Evaluate(session, expression);
    const auto* value = ValueOf(reply);
    return value != nullptr && value->IsBool() && value->GetBool();
}

}  // namespace

bool form_forward_url(SessionId session, std::string_view address) {
    return Kit::Instance().Navigate(session, address);
}

bool form_page_wait_loaded(SessionId session, std::string_view text,
                           std::chrono::milliseconds bound) {
    auto& kit = Kit::Instance();
    // One deadline covers both the load and the search for the text: if loading uses 3 s of a 10 s
    // bound, 7 s remain for the text.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    if (kit.WaitLoaded(session, deadline) != Kit::WaitResult::kLoaded) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    // Pages often add their content by script after the load event: look again until
    // the text shows up or the time is over.
    const auto expression = scripts::HtmlContains(text);
    for (;;) {
        // Looked for before the time is checked, so a page that finished loading right at the
        // deadline still gets one look.
        if (EvaluateTrue(session, expression)) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || !kit.Target(session)) {
            return false;
        }
        // The last sleep is cut to the time left: with 50 ms to go it asks for 50 ms, not 200.
        util::InterruptibleSleep(std::min(
            kTextPoll, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
}

bool form_page_isloaded(SessionId session) {
    return Kit::Instance().IsLoaded(session);
}

bool form_refresh(SessionId session) {
    return Kit::Instance().Reload(session);
}

std::string form_get_page_url(SessionId session) {
    return EvaluateText(session, scripts::DocumentAddress());
}

std::string form_get_html(SessionId session) {
    return EvaluateText(session, scripts::DocumentHtml());
}

std::string form_get_page_md5(SessionId session) {
    const auto html = form_get_html(session);
    // An empty page text means the read failed, so it gives no digest rather than the
    // valid-looking MD5 of nothing.
    return html.empty() ? std::string() : util::Md5Hex(html);
}

bool form_page_vscroll(SessionId session, long long distance, int mode) {
    // Mode 1 turns the mouse wheel over the middle of the viewport, so the page sees real wheel
    // input; any other mode scrolls by script.
    if (mode != 1) {
        return EvaluateTrue(session, scripts::ScrollBy(distance));
    }
    const auto reply = Evaluate(session, scripts::ViewportCenter());
    const auto* center = ValueOf(reply);
    // The shape is checked before indexing, because rapidjson's accessors assert on a wrong type
    // or index instead of reporting it.
    if (center == nullptr || !center->IsArray() || center->Size() != 2 ||
        !(*center)[0].IsNumber() || !(*center)[1].IsNumber()) {
        return false;
    }
    const double x = (*center)[0].GetDouble();
    const double y = (*center)[1].GetDouble();
    const auto wheel =
        Kit::Instance().Call(session, "Input.dispatchMouseEvent", [&](JsonWriter& w) {
            w.Key("type");
            w.String("mouseWheel");
            w.Key("x");
            w.Double(x);
            w.Key("y");
            w.Double(y);
            w.Key("deltaX");
            w.Double(0);
            w.Key("deltaY");
            w.Double(static_cast<double>(distance));
        });
    // True means the browser carried out the command, not that the page moved: the scroll position
    // is not read back.
    return wheel.Ok();
}

bool form_page_scroll_pos(SessionId session, long long position) {
    return EvaluateTrue(session, scripts::ScrollTo(position));
}

bool form_set_window_title(SessionId session, std::string_view title) {
    return EvaluateTrue(session, scripts::SetTitle(title));
}

int form_dom_count(SessionId session, std::string_view selector) {
    const auto reply = Evaluate(session, scripts::CountMatches(selector));
    const auto* value = ValueOf(reply);
    // 0 stands for no match as well as for a bad selector or a page that cannot be reached.
    return value != nullptr && value->IsInt() ? value->GetInt() : 0;
}

std::string form_dom_outerhtml(SessionId session, std::string_view selector, int match) {
    return EvaluateText(session, scripts::MatchOuterHtml(selector, match));
}

std::string form_dom_gettext(SessionId session, std::string_view selector, int match) {
    return EvaluateText(session, scripts::MatchText(selector, match));
}

bool form_dom_isexist(SessionId session, std::string_view selector) {
    return EvaluateTrue(session, scripts::MatchExists(selector));
}

// Here the caller's text is run as script, unquoted. Only a string result comes back: `1+1` gives
// the empty text, `String(1+1)` gives "2".
std::string form_page_eval_text(SessionId session, std::string_view expression) {
    return EvaluateText(session, std::string(expression));
}

}  // namespace corvane::browser
