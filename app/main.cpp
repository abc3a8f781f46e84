// Corvane: finds Xigua Video videos and downloads them into a folder.
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <QApplication>

#include "app/application.h"
#include "app/embedded_browser_view.h"
#include "app/form/app_config.h"
#include "app/form/app_context.h"
#include "app/form/folders.h"
#include "app/form/run_folder.h"
#include "app/main_window.h"
#include "app/qt_event_pump.h"
#include "app/qt_text.h"
#include "app/qt_ui_services.h"
#include "app/timed_message_box.h"
#include "browser/session/kit_startup.h"
#include "net/curl_global.h"
#include "net/tls_trust.h"
#include "util/program_paths.h"

using namespace corvane;

int main(int argc, char* argv[]) {
    net::CurlGlobal curl;
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Corvane");
    QApplication::setApplicationVersion("9.3");

    std::filesystem::path runFolder = form::ResolveRunFolder(util::ExecutableFolder());
    form::EnsureFolderPath(runFolder / "data");
    form::ConfigLoadResult loaded = form::LoadOrCreateConfig(runFolder / "data" / "config.ini");
    bool trusted =
        loaded.config.caBundle.empty() || net::SetTrustedCaBundle(loaded.config.caBundle);

    // The browser kit is made ready before the window exists; a kit of another version
    // would answer differently than the program expects, so the program does not start.
    const std::string kitProblem = session::StartKitLibrary(runFolder);
    if (!kitProblem.empty()) {
        app::ShowTimedMessage(app::ToQString(session::kKitMessageTitle), app::ToQString(kitProblem),
                              std::chrono::milliseconds(6000));
        std::_Exit(EXIT_FAILURE);
    }

    app::QtUiServices ui;
    form::AppContext context(runFolder, loaded.config, ui);
    app::InstallQtEventPump();
    app::MainWindow window(context);
    ui.Attach(&window, &context.Form());

    // Closing ends the process at once, after the settings are saved: workers are never
    // joined, and downloader processes they started go on by themselves.
    app::Application application(context, [] { std::_Exit(EXIT_SUCCESS); });
    window.SetCloseHandler([&application] { application.CloseByWindow(); });
    application.RunCreationSteps();
    app::EmbeddedBrowserView embeddedBrowser(*window.BrowserView(), application.Browser());
    if (!loaded.problem.empty()) {
        context.AppendLog("配置文件问题：" + loaded.problem);
    }
    if (!trusted) {
        context.AppendLog("无法读取证书文件：" + loaded.config.caBundle.string());
    }
    window.show();
    // Never unwind main: library globals (libcurl's among them) must outlive the worker
    // threads and download jobs that may still run, so the process ends without cleanup.
    std::_Exit(QApplication::exec());
}
