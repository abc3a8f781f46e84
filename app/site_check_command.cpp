/*
 * Runs the one-shot check of the site's reading rules from a terminal. The steps depend on each
 * other in order: the start is prepared, the saved settings are loaded into the form, the browser
 * is started, the rules are tried and the table is printed. One AppContext is passed through them,
 * and its form carries the settings, the headless choice and the reason for a failed browser
 * start.
 */
#include "app/site_check_command.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "app/settings_store.h"
#include "app/site_check.h"
#include "app/site_check_table.h"
#include "app/terminal_ui_services.h"
#include "browser/browser_kit.h"
#include "form/pumped_delay.h"

namespace corvane::app {

namespace {

constexpr std::chrono::milliseconds kReadyPoll{100};
constexpr std::chrono::milliseconds kLoadedLook{1000};
constexpr std::chrono::milliseconds kLogFileFlushBound{2000};

void PrintLine(const std::string& line) {
    std::fprintf(stderr, "corvane: %s\n", line.c_str());
}

}  // namespace

bool StartHeadlessBrowser(form::AppContext& context, session::BrowserSession& session,
                          std::chrono::milliseconds readyBound) {
    if (!session.Initialise()) {
        return false;
    }
    // Checked before StartBrowser, since this box is what asks for a browser without a window.
    context.Form().SetChecked("选择框_无界面", true);
    if (session.StartBrowser() == 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + readyBound;
    // While there is no session the `||` skips WaitLoaded. The deadline is tested only after a
    // failed look, so one look is made even with a bound of zero, and the last look may end
    // somewhat after the deadline.
    while (session.CurrentSession() == 0 || !session.WaitLoaded({}, kLoadedLook)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        form::PumpedDelay(kReadyPoll);
    }
    return true;
}

int RunSiteCheck(const std::filesystem::path& executableFolder, std::string_view authorArgument) {
    TerminalUiServices ui;
    ProgramStart start = PrepareProgramStart(executableFolder);
    if (RefuseToStartWithoutWindow(start, ui)) {
        return EXIT_FAILURE;
    }
    form::AppContext context(start.runFolder, start.config, ui);
    for (const std::string& line : start.logLines) {
        context.AppendLog(line);
        PrintLine(line);
    }
    // The author list and the search page as the window would show them; nothing is
    // written back.
    SettingsStore(context.Form(), context.RunPath("data/setsoft.ini")).LoadEditBoxes();
    const std::string authorId = AuthorIdToCheck(context, authorArgument);

    std::vector<SiteCheckRow> rows;
    {
        session::BrowserSession session(context);
        // A failed start is reported but does not end the run: CheckSite is still called, so the
        // table is printed in either case.
        if (!StartHeadlessBrowser(context, session)) {
            PrintLine("浏览器未能启动：" + context.Form().Text("标签_浏览器提示"));
        }
        rows = CheckSite(context, session, authorId);
        // Called while `session` is still alive; it is destroyed at the end of this block, while
        // `rows` lives on outside for the table.
        browser::form_close_browsers();
    }
    std::fputs(SiteCheckTable(rows).c_str(), stdout);
    std::fflush(stdout);
    context.FlushLogFile(kLogFileFlushBound);
    return NotFoundCount(rows) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace corvane::app
