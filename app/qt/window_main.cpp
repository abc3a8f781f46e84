// Corvane's window: what `corvane` runs in its place when it is started without a switch
// that it answers itself.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QIcon>

#include "app/application.h"
#include "app/command_line.h"
#include "app/program_start.h"
#include "app/qt/embedded_browser_view.h"
#include "app/qt/first_start_guide.h"
#include "app/qt/link_intake.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_event_pump.h"
#include "app/qt/qt_text.h"
#include "app/qt/qt_ui_services.h"
#include "app/qt/timed_message_box.h"
#include "app/qt/window_tray.h"
#include "form/app_context.h"
#include "net/curl_global.h"
#include "platform/heap_arenas.h"
#include "session/kit_startup.h"
#include "util/program_paths.h"

using namespace corvane;

namespace {

// A disk that does not answer within this does not hold up the end of the program.
constexpr std::chrono::milliseconds kLogFileFlushBound{2000};

}  // namespace

int main(int argc, char* argv[]) {
    platform::LimitHeapArenas();
    // Answered before Qt starts: asking for the version or the usage needs no display, and
    // opens no window. The runs without a window are the program's, not the window's.
    const app::CommandLine commandLine = app::ParseCommandLine({argv + 1, argv + argc});
    if (commandLine.action == app::CommandLine::Action::kCheckSite ||
        commandLine.action == app::CommandLine::Action::kService) {
        std::fputs("corvane-window: this is the window only; run corvane for that\n", stderr);
        return 2;
    }
    if (commandLine.action != app::CommandLine::Action::kRun) {
        return app::AnswerOnTerminal(commandLine, CORVANE_VERSION);
    }

    net::CurlGlobal curl;
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName("Corvane");
    QApplication::setApplicationVersion(CORVANE_VERSION);
    // Ties the window to its desktop entry and its installed icon, for what a desktop shows
    // for it; a copy that is not installed has no themed icon and keeps the default.
    QApplication::setDesktopFileName("org.corvane.Corvane");
    QApplication::setWindowIcon(QIcon::fromTheme("org.corvane.Corvane"));

    app::qt::QtUiServices ui;
    app::ProgramStart start = app::PrepareProgramStart(util::ExecutableFolder());
    if (app::RefuseSecondCopy(start, ui)) {
        std::_Exit(EXIT_FAILURE);
    }
    if (!start.kitProblem.empty()) {
        app::qt::ShowTimedMessage(app::qt::ToQString(session::kKitMessageTitle),
                                  app::qt::ToQString(start.kitProblem),
                                  std::chrono::milliseconds(6000));
        std::_Exit(EXIT_FAILURE);
    }

    form::AppContext context(start.runFolder, start.config, ui);
    app::qt::InstallQtEventPump();
    app::qt::MainWindow window(context);
    ui.Attach(&window, &context.Form());

    // Closing ends the process at once, after the settings are saved: workers are never
    // joined, and downloader processes they started go on by themselves. Only the log
    // file's writer gets a moment, so the last lines before the close are on disk.
    app::Application application(context, [&context] {
        context.FlushLogFile(kLogFileFlushBound);
        std::_Exit(EXIT_SUCCESS);
    });
    window.SetCloseHandler([&application] { application.CloseByWindow(); });
    // Where the desktop has a tray, a close while a job runs may hide the window instead.
    app::qt::WindowTray tray(
        window, context, [&application] { application.CloseByWindow(); },
        [&application] { return application.Tasks().Loading(); });
    application.RunCreationSteps();
    app::qt::EmbeddedBrowserView embeddedBrowser(*window.BrowserView(), application.Browser());
    app::qt::LinkIntake linkIntake(window, application.Links());
    for (const std::string& line : start.logLines) {
        context.AppendLog(line);
    }
    window.show();
    app::qt::ShowFirstStartGuideOnce(&window, start.runFolder);
    // Never unwind main: library globals (libcurl's among them) must outlive the worker
    // threads and download jobs that may still run, so the process ends without cleanup.
    const int status = QApplication::exec();
    context.FlushLogFile(kLogFileFlushBound);
    std::_Exit(status);
}
