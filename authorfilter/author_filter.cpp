/*
 * Drives the author search from button click to finished spreadsheet. The two start/stop buttons
 * each have a worker slot, and each refuses to start while the other's slot is running, because
 * both kinds of run steer the same browser. A run goes through keywords or category addresses one
 * by one, lets the collector list the authors found, and then, if asked, reads their details and
 * exports the list. The form's list is what these steps share: each takes its rows from there
 * rather than from the step before.
 */
#include "authorfilter/author_filter.h"

#include <vector>

#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "form/start_stop_button.h"
#include "session/browser_required.h"
#include "util/atomic_file.h"
#include "util/text.h"

namespace corvane::authorfilter {

namespace {

using form::controls::kAuthorList;
using form::controls::kStartAuthorFilterButton;
constexpr form::ControlName kExportButton = "按钮_导出";
constexpr form::ControlName kKeywordMode = "单选框_关键词";
constexpr form::ControlName kKeywordsBox = "编辑框_采集关键词";
constexpr form::ControlName kNicknameSearch = "单选框_昵称";
constexpr form::ControlName kCategoriesBox = "编辑框_类目";
constexpr form::ControlName kReadDetailsBox = "选择框_读取信息";
constexpr form::ControlName kAutoExportBox = "选择框_自动导出";
constexpr std::string_view kStartText = "开始检测";
constexpr std::string_view kStopText = "停止检测";
using form::controls::kAuthorDetailsButton;
constexpr std::string_view kDetailsText = "采集作者详细信息";
constexpr std::string_view kDetailsStopText = "停止采集";

// The non-empty lines of an edit box, whose lines end in CR LF (a lone LF, as pasted
// text may bring, ends a line too).
std::vector<std::string_view> NonEmptyLines(std::string_view text) {
    // The results are views into the caller's text, which must outlive them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        // The last line may have no LF. Without this exit, end + 1 would wrap to 0, nothing would
        // be removed and the loop would never finish. For "a\r\n\r\nb" the passes give "a", an
        // empty line that is skipped, and "b", which leaves here.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

// The context, the browser and the Haokan checks are held by reference, here and in details_, so
// they must outlive this object.
AuthorFilter::AuthorFilter(form::AppContext& context, session::BrowserSession& browser,
                           dedup::HaokanChecks& haokan, AuthorFilterTimings timings,
                           std::function<std::tm()> localTime)
    : context_(context),
      browser_(browser),
      collector_(context, browser, timings.collect),
      notice_(context),
      details_(context, browser, haokan, timings.details),
      localTime_(std::move(localTime)) {}

// Each command captures this, so the object must stay alive for as long as the form can call them.
void AuthorFilter::RegisterCommands() {
    form::FormModel& form = context_.Form();
    form.SetCommand(kStartAuthorFilterButton, [this] { OnStartStopButton(); });
    form.SetCommand(kAuthorDetailsButton, [this] { OnDetailsButton(); });
    form.SetCommand(kExportButton, [this] { ExportCsv(); });
    form.SetCommand("打开作者西瓜主页", [this] { OpenSelectedHome(); });
    form.SetCommand("复制西瓜主页", [this] { CopySelectedHome(); });
}

void AuthorFilter::OnStartStopButton() {
    // The caption decides whether a click is a start or a stop. The tests below apply to a start
    // only; a stop has to get through even when the browser is gone.
    if (context_.Form().Text(kStartAuthorFilterButton) == kStartText) {
        // Both read pages in the one browser: one would lead the other's pages away.
        if (detailsSlot_.Running()) {
            context_.Ui().ShowMessage("正在采集作者详细信息，请先停止采集");
            return;
        }
        if (!session::BrowserAvailableOrSaySo(context_, browser_)) {
            return;
        }
    }
    form::ClickStartStopButton(context_, kStartAuthorFilterButton, kStartText, kStopText, slot_,
                               [this](std::uint32_t) { AuthorFilterRun(); });
}

void AuthorFilter::OnDetailsButton() {
    form::FormModel& form = context_.Form();
    if (form.Text(kAuthorDetailsButton) == kDetailsText) {
        if (form.RowCount(kAuthorList) == 0) {
            context_.Ui().ShowMessage("列表中没有作者，请先开始检测");
            return;
        }
        // The counterpart of the detailsSlot_ test in OnStartStopButton; a change to one needs the
        // same change in the other.
        if (slot_.Running()) {
            context_.Ui().ShowMessage("正在检测，请先停止检测");
            return;
        }
        if (!session::BrowserAvailableOrSaySo(context_, browser_)) {
            return;
        }
    }
    // The local form is itself a reference to the context's model, so the worker may go on using
    // the captured &form after this method has returned.
    form::ClickStartStopButton(context_, kAuthorDetailsButton, kDetailsText, kDetailsStopText,
                               detailsSlot_, [this, &form](std::uint32_t) {
                                   details_.ReadAuthorDetails();
                                   context_.AppendLog("作者详细信息采集完成");
                                   // Done by itself: the next click starts again.
                                   form.CompareAndSetText(kAuthorDetailsButton, kDetailsStopText,
                                                          std::string(kDetailsText));
                               });
}

void AuthorFilter::AuthorFilterRun() {
    // Comes before the first page because every keyword or address of the run passes the same
    // notice_ to the collector.
    notice_.NewRun();
    form::FormModel& form = context_.Form();
    if (form.Checked(kKeywordMode)) {
        // Kept in a local because the keywords below are views into it. Text typed into the box
        // during the run therefore has no effect on this run.
        const std::string keywords = form.Text(kKeywordsBox);
        for (std::string_view keyword : NonEmptyLines(keywords)) {
            SearchKeyword(keyword);
        }
    } else {
        const std::string addresses = form.Text(kCategoriesBox);
        for (std::string_view address : NonEmptyLines(addresses)) {
            ReadCategoryPage(address);
        }
    }
    // Leaving here also skips the automatic export, even when its own box is checked.
    if (!form.Checked(kReadDetailsBox)) {
        return;
    }
    // Covers the whole list as it stands now, not just the authors this run added.
    details_.ReadAuthorDetails();
    if (form.Checked(kAutoExportBox)) {
        ExportCsv();
    }
    // The caption stays "停止检测": the next click only sets it back.
}

void AuthorFilter::SearchKeyword(std::string_view keyword) {
    // The keyword becomes part of the address's path, where a "/" or "?" typed by the user would
    // otherwise be read as address syntax.
    const std::string encoded = util::PercentEncodeAll(keyword);
    // typeIndex 3 searches users by nickname, 0 videos by title.
    const bool byNickname = context_.Form().Checked(kNicknameSearch);
    // The turn lives until the method returns, so it covers loading the page as well as collecting
    // from it. It ends between keywords, and the next call takes a new one.
    const session::PageTurns::Turn turn = browser_.TakePage();
    browser_.Navigate("https://" + context_.Config().hosts.siteHost + "/search/" + encoded +
                      "/?tab_name=search&typeIndex=" + (byNickname ? "3" : "0"));
    browser_.WaitLoaded({});
    browser_.SetWindowTitle("关键词搜索：" + encoded);
    collector_.CollectAuthors(notice_);
}

void AuthorFilter::ReadCategoryPage(std::string_view address) {
    const session::PageTurns::Turn turn = browser_.TakePage();
    // Unlike a keyword, the line is used exactly as typed, so it has to be a complete address.
    browser_.Navigate(address);
    browser_.WaitLoaded({});
    browser_.SetWindowTitle("类目搜索：" + std::string(address));
    collector_.CollectAuthors(notice_);
}

std::filesystem::path AuthorFilter::ExportCsv() {
    form::FormModel& form = context_.Form();
    // Read anew at export time. ReadAuthor uses the same box to decide whether the Haokan searches
    // are worth making, so lowering it from 1000 to 100 after the details were read can export an
    // author with 500 followers whose Haokan columns were not filled in.
    const long long minimum = util::LeadingInteger(form.Text(form::controls::kMinimumFollowersBox));
    const AuthorCsv csv = AuthorCsvText(form, minimum);
    const std::filesystem::path file = context_.RunFolder() / AuthorCsvFileName(localTime_());
    if (!util::WriteFileAtomically(file, csv.text)) {
        // A silent failure would leave the user waiting for a spreadsheet that never opens.
        context_.Ui().ShowMessage("导出失败：无法写入 " + file.string());
        // The empty path is the caller's only sign of failure; nothing is logged or opened.
        return {};
    }
    // Said whether or not a spreadsheet opens: a desktop without an application for CSV
    // files (or whose opener fails after it was started) would otherwise leave no trace
    // of where the file went. The list shows every author; the file may hold fewer.
    std::string said = "已导出 " + std::to_string(csv.written) + " 位作者";
    // With 12 rows, a threshold of 1000 and 3 authors not above it, the line reads "已导出 9 位作者（3
    // 位粉丝不大于 1000，未导出）". A threshold of 0 or less leaves no one out, so the addition is then
    // missing.
    if (csv.leftOut > 0) {
        said += "（" + std::to_string(csv.leftOut) + " 位粉丝不大于 " + std::to_string(minimum) +
                "，未导出）";
    }
    context_.AppendLog(said + "：" + file.string());
    // A file that cannot be opened still counts as exported, so its path is returned all the same.
    if (!context_.Ui().OpenWithApplication(file)) {
        context_.AppendLog("已导出，但无法打开：" + file.string());
    }
    return file;
}

std::string AuthorFilter::SelectedHome() const {
    const form::FormModel& form = context_.Form();
    const int row = form.Selection(kAuthorList);
    // The sign is tested before the cast, which would turn -1 into a huge row number. No selection
    // and an empty cell both give an empty string, and both callers then do nothing.
    return row < 0
               ? std::string()
               : form.Cell(kAuthorList, static_cast<std::size_t>(row), form::author_columns::kHome);
}

void AuthorFilter::OpenSelectedHome() {
    const std::string home = SelectedHome();
    if (!home.empty()) {
        browser_.Navigate(home);
    }
}

void AuthorFilter::CopySelectedHome() {
    const std::string home = SelectedHome();
    if (!home.empty()) {
        context_.Ui().SetClipboardText(home);
    }
}

}  // namespace corvane::authorfilter
