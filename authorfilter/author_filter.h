#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "authorfilter/author_collector.h"
#include "authorfilter/author_csv.h"
#include "authorfilter/author_details.h"
#include "dedup/haokan_checks.h"
#include "form/app_context.h"
#include "form/worker.h"
#include "session/browser_session.h"

namespace corvane::authorfilter {

// The waits of the author filter; the defaults are the program's.
struct AuthorFilterTimings {
    CollectTimings collect;
    DetailTimings details;
};

// The page 作者筛选器: finds authors through the site's search or channel pages, reads
// their details and exports them as CSV.
class AuthorFilter {
public:
    // `localTime` names the export's file; tests pass a fixed time.
    AuthorFilter(form::AppContext& context, session::BrowserSession& browser,
                 dedup::HaokanChecks& haokan, AuthorFilterTimings timings = {},
                 std::function<std::tm()> localTime = CurrentLocalTime);

    // 按钮10, 按钮13, 按钮_导出 and the items of 作者筛选菜单.
    void RegisterCommands();

    // 按钮10: "开始检测" starts AuthorFilterRun on a worker and shows "停止检测"; any other
    // caption stops the run, keeping the rows listed so far. Without a browser, or while
    // 按钮13 reads details, it says why and starts nothing.
    void OnStartStopButton();
    // 按钮13: "采集作者详细信息" reads the details of the authors listed now (the run's own
    // details step) on a worker and shows "停止采集" until they are read or a click stops
    // it. Without authors, without a browser or while 按钮10's run goes on, it says why
    // and starts nothing.
    void OnDetailsButton();
    // Writes the list to a new CSV file in the program folder and opens it with the
    // application the desktop associates with CSV files. Returns the file, or an empty
    // path when it could not be written (said in a message box).
    std::filesystem::path ExportCsv();
    // 打开作者西瓜主页 and 复制西瓜主页, on the selected row; nothing without one.
    void OpenSelectedHome();
    void CopySelectedHome();

    bool Running() const { return slot_.Running() || detailsSlot_.Running(); }

private:
    // The run's thread body: keyword or category mode, then the details and the export
    // when their check boxes ask for them.
    void AuthorFilterRun();
    void SearchKeyword(std::string_view keyword);
    void ReadCategoryPage(std::string_view address);
    std::string SelectedHome() const;

    form::AppContext& context_;
    session::BrowserSession& browser_;
    AuthorCollector collector_;
    form::SiteChangeNotice notice_;  // a page without author names, once per run
    AuthorDetailsReader details_;
    std::function<std::tm()> localTime_;
    form::WorkerSlot slot_;
    form::WorkerSlot detailsSlot_;  // 按钮13's reading of details
};

}  // namespace corvane::authorfilter
