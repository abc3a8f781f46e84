// Compiled by the test suite, not linked: without MISSPELT it must compile; with each
// MISSPELT case the compiler must refuse the name.
#include "form/control_names.h"
#include "form/form_model.h"

void UseNames(corvane::form::FormModel& form) {
    using namespace corvane::form;
#if !defined(MISSPELT)
    form.SetText("编辑框_保存目录", "/data");
    form.Click("加载本地任务");
    form.Click(controls::kClearDownloadCacheButton);
#elif MISSPELT == 1
    form.SetText("编辑框_保存目彔", "/data");  // a control that does not exist
#elif MISSPELT == 2
    form.Click("加载本地任物");  // a menu item that does not exist
#elif MISSPELT == 3
    form.Checked("加载本地任务");  // a menu item is no control
#elif MISSPELT == 4
    constexpr ControlName wrongCaption = controls::detail::Captioned("按钮6", "清理缓存");
    form.Click(wrongCaption);
#endif
}
