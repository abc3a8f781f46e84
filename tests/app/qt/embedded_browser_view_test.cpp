#include "app/qt/embedded_browser_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/qt/browser_frame.h"
#include "app/qt/main_window.h"
#include "tests/app/qt/qt_test_support.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/session_test_support.h"
#include "tests/support/temp_dir.h"

namespace corvane::app::qt {
namespace {

using namespace std::chrono_literals;
using testing::ProcessEventsUntil;
using testing::TestApplication;

// The site's home page: a red block, a blue button over the lower right quarter that
// renames the page, a text box and a scroll position, all fixed to the viewport.
constexpr const char* kHomePage =
    "<!DOCTYPE html><html><head><title>start</title></head>"
    "<body style=\"margin:0;height:5000px;background:#fff\">"
    "<div style=\"position:fixed;left:0;top:0;width:50%;height:40%;background:#c00\"></div>"
    "<button id=\"b\" style=\"position:fixed;left:50%;top:50%;width:40%;height:40%;"
    "background:#00c;border:0\" onclick=\"document.title = 'clicked'\">press</button>"
    "<input id=\"box\" style=\"position:fixed;left:5%;top:60%;width:30%;height:10%\" "
    "oninput=\"typed.textContent = this.value\">"
    "<span id=\"typed\" style=\"position:fixed;left:0;top:45%\"></span>"
    "<span id=\"pos\" style=\"position:fixed;left:0;top:80%\">0</span><script>"
    "addEventListener('scroll', () => { pos.textContent = String(Math.round(scrollY)); });"
    "</script></body></html>";

// How many different colours a picture has, on a coarse grid.
std::size_t Colours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += std::max(1, image.height() / 20)) {
        for (int x = 0; x < image.width(); x += std::max(1, image.width() / 20)) {
            colours.insert(image.pixel(x, y) & 0xF0F0F0);
        }
    }
    return colours.size();
}

class EmbeddedBrowserViewTest : public ::testing::Test {
protected:
    EmbeddedBrowserViewTest() {
        TestApplication();
        site_.Html("/", kHomePage);
        siteStarted_ = site_.Start();
        context_ = std::make_unique<form::AppContext>(runFolder_.Path(), site_.Config(), ui_);
        window_ = std::make_unique<MainWindow>(*context_);
        window_->resize(1029, 672);
        window_->show();
        session_ = std::make_unique<session::BrowserSession>(*context_);
        session_->Initialise();
        session_->RegisterCommands();
        view_ = std::make_unique<EmbeddedBrowserView>(*window_->BrowserView(), *session_);
    }
    ~EmbeddedBrowserViewTest() override {
        view_.reset();
        session_.reset();
        browser::form_close_browsers();
        window_.reset();
    }

    BrowserFrame& Frame() { return *window_->BrowserView(); }

    // Where a point of the page, as a share of the picture, lies in the frame widget.
    QPointF WidgetPoint(double shareX, double shareY) {
        const QImage& picture = Frame().CurrentFrame();
        const QSizeF shown =
            QSizeF(picture.size()).scaled(QSizeF(Frame().size()), Qt::KeepAspectRatio);
        const QPointF origin((Frame().width() - shown.width()) / 2,
                             (Frame().height() - shown.height()) / 2);
        return origin + QPointF(shown.width() * shareX, shown.height() * shareY);
    }

    void Click(QPointF point) {
        QMouseEvent press(QEvent::MouseButtonPress, point, Frame().mapToGlobal(point),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Frame(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, Frame().mapToGlobal(point),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Frame(), &release);
    }

    void Type(int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&Frame(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&Frame(), &release);
    }

    session::testing::SecureTestSite site_;
    bool siteStarted_ = false;
    test_support::TempDir runFolder_{"corvane-embedded"};
    form::RecordingUiServices ui_;
    std::unique_ptr<form::AppContext> context_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<session::BrowserSession> session_;
    std::unique_ptr<EmbeddedBrowserView> view_;
};

TEST_F(EmbeddedBrowserViewTest, TheEmbeddedPageShowsInTheFrameAndTakesTheUsersInput) {
    ASSERT_TRUE(siteStarted_);
    form::FormModel& form = context_->Form();
    form.SetChecked("选择框_嵌入软件", true);
    form.Click("按钮3");

    // The page "浏览器" comes forward and the rendered home page shows in 外形框1.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Frame().isVisible(); }, 5s));
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return !Frame().CurrentFrame().isNull() && Colours(Frame().CurrentFrame()) >= 3; },
        30s))
        << form.Text("标签_浏览器提示");
    // The page is laid out for the frame, so its picture fills it.
    EXPECT_EQ(Frame().CurrentFrame().size(), Frame().size());

    // A click on the button's place in the frame reaches the button.
    Click(WidgetPoint(0.7, 0.7));
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return session_->PageHtml().find("<title>clicked</title>") != std::string::npos; },
        10s));

    // Clicking the text box focuses it; keys typed in the frame land in it.
    Click(WidgetPoint(0.2, 0.65));
    Type(Qt::Key_A, "a");
    Type(Qt::Key_B, "b");
    EXPECT_TRUE(
        ProcessEventsUntil([&] { return session_->ElementText("#typed", 1) == "ab"; }, 10s));

    // The wheel scrolls the page.
    const QPointF middle = WidgetPoint(0.5, 0.3);
    QWheelEvent wheel(middle, Frame().mapToGlobal(middle), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&Frame(), &wheel);
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return std::atoi(session_->ElementText("#pos", 1).c_str()) > 0; }, 10s));
}

}  // namespace
}  // namespace corvane::app::qt
