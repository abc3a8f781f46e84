/*
 * Checks the control inventory, the names resolved against it, and the state, commands, list rows
 * and observers of FormModel. A name resolves to an index, and observers are told of a change by
 * such indices rather than by names. The first tests run on one thread; the later ones write from
 * other threads or change the set of observers while a notification is running. The model is given
 * plain pointers to observers, so a test that adds one also removes it before it is destroyed.
 */
#include "form/form_model.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::form {
namespace {

TEST(ControlInventory, NamesAreUniqueAndListsHaveTheirColumns) {
    std::set<std::string_view> names;
    for (const ControlSpec& spec : MainWindowControls()) {
        // insert().second is false when the name is already in the set, so a duplicate fails here
        // with the name printed.
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    }
    struct Case {
        std::string_view list;
        std::size_t columns;
        std::string_view fifth;
    };
    for (const Case& c : {Case{"超级列表框1", 11, "状态"}, Case{"超级列表框2", 10, "状态"},
                          Case{"超级列表框_筛选", 9, "最近更新日期"}}) {
        const ControlSpec* spec = FindControl(c.list);
        ASSERT_NE(spec, nullptr) << c.list;
        EXPECT_EQ(spec->items.size(), c.columns) << c.list;
        // The index counts from zero, so 5 is the sixth column. The row tests below write the
        // status text 下载中 to the same column 5 of 超级列表框1.
        EXPECT_EQ(spec->items[5], c.fifth) << c.list;
    }
    const ControlSpec* combo = FindControl("组合框1");
    ASSERT_NE(combo, nullptr);
    // std::span has no operator==, so the items are copied into a vector. The comparison covers
    // their order as well as their content.
    EXPECT_EQ(std::vector<std::string_view>(combo->items.begin(), combo->items.end()),
              (std::vector<std::string_view>{"随机", "游戏", "宠物", "广场舞", "音乐", "美食",
                                             "儿童", "电影", "内部"}));
}

TEST(FormModel, DefaultsCarryTheConfiguredSiteHostAndTwoLineTexts) {
    FormModel form("site.test:8443");
    // The constructor's argument, port included, stands unchanged between the scheme and the path
    // of the default address.
    EXPECT_EQ(form.Text("编辑框_分类url"), "https://site.test:8443/channel/youxi/");
    EXPECT_EQ(form.Text("编辑框_采集关键词"), "王者荣耀\r\n吃鸡");
    EXPECT_EQ(form.Text("编辑框2视频间隔"), "3000");
    EXPECT_EQ(form.Text("按钮_下载"), "开始下载");
    EXPECT_EQ(form.Selection("组合框1"), 0);
}

// Names written in the code are checked by the compiler (a misspelt one does not build,
// see tests/form/control_name_compile); names read from files are looked up at run time.
TEST(ControlName, RunTimeLookupsFindEveryControlAndMenuItemAndNothingElse) {
    for (ControlName control : AllControls()) {
        std::optional<ControlName> found = ControlName::Find(control.Name());
        ASSERT_TRUE(found.has_value()) << control.Name();
        EXPECT_EQ(*found, control);
        // A control is also a command: finding its name as a command must give the same value as
        // converting the ControlName.
        EXPECT_EQ(CommandName::Find(control.Name()), CommandName(control));
    }
    std::set<std::size_t> commands;
    for (const ControlSpec& spec : MainWindowControls()) {
        // Other kinds of control keep column headings or choices in `items`, and those are no
        // commands. The empty span skips them, so only popup menus add items to the count.
        for (std::string_view item : spec.kind == ControlKind::kPopupMenu
                                         ? spec.items
                                         : std::span<const std::string_view>()) {
            std::optional<CommandName> command = CommandName::FindMenuItem(spec.name, item);
            ASSERT_TRUE(command.has_value()) << item;
            // A caption shown by two menus names neither by itself.
            const bool shared = std::ranges::count_if(MainWindowControls(), [&](const auto& menu) {
                                    // Menus are counted here, not captions: an item that stood
                                    // twice in one menu would still count as one menu.
                                    return menu.kind == ControlKind::kPopupMenu &&
                                           std::ranges::count(menu.items, item) > 0;
                                }) > 1;
            EXPECT_EQ(CommandName::Find(item), shared ? std::nullopt : command) << item;
            // Controls take the indices from 0 up to the size of the inventory, and menu items
            // follow them up to Count().
            EXPECT_GE(command->Index(), MainWindowControls().size());
            EXPECT_LT(command->Index(), CommandName::Count());
            EXPECT_TRUE(commands.insert(command->Index()).second) << item;
        }
    }
    // The indices are distinct and in range, so if there are as many as the range is long, no
    // index in it is left without an item.
    EXPECT_EQ(commands.size(), CommandName::Count() - MainWindowControls().size());
    EXPECT_EQ(CommandName("复制封面"), CommandName::Find("复制封面"));
    // One caption in two menus gives two commands, so the menu has to be named to tell them apart.
    EXPECT_NE(CommandName::MenuItem("下载菜单", "重试失败任务"),
              CommandName::MenuItem("采集列表菜单", "重试失败任务"));
    EXPECT_FALSE(CommandName::FindMenuItem("下载菜单", "打开作者西瓜主页").has_value());
    // The near misses show that a match is exact: 按钮 is only the beginning of real names, and the
    // last entry is a real name with a space after it.
    for (std::string_view unknown : {"", "no such control", "按钮", "按钮99", "超级列表框1 "}) {
        EXPECT_FALSE(ControlName::Find(unknown).has_value()) << unknown;
        EXPECT_FALSE(CommandName::Find(unknown).has_value()) << unknown;
    }
    // A menu item is a command, not a control.
    EXPECT_FALSE(ControlName::Find("加载本地任务").has_value());
}

TEST(FormModel, CheckingARadioButtonUnchecksOnlyItsOwnGroup) {
    FormModel form;
    // 监控30 and 监控所有 share one group, 标题 and 昵称 another. Checking a button clears the one checked
    // before it in its own group, so one button of each group can be checked at the same time.
    form.SetChecked("单选框_监控30", true);
    form.SetChecked("单选框_标题", true);
    form.SetChecked("单选框_监控所有", true);
    EXPECT_FALSE(form.Checked("单选框_监控30"));
    EXPECT_TRUE(form.Checked("单选框_监控所有"));
    EXPECT_TRUE(form.Checked("单选框_标题"));  // another group box
    form.SetChecked("单选框_昵称", true);
    EXPECT_FALSE(form.Checked("单选框_标题"));
}

TEST(FormModel, CommandsRunTheirHandlerAndUnsetOnesDoNothing) {
    FormModel form;
    int button = 0;
    int menuItem = 0;
    form.SetCommand("按钮1", [&] { ++button; });
    form.SetCommand("加载本地任务", [&] { ++menuItem; });
    form.Click("按钮1");
    form.Click("加载本地任务");
    form.Click("按钮7");  // no handler
    // The counts are read straight after the clicks, with no wait, so the test relies on Click
    // running the handler before it returns.
    EXPECT_EQ(button, 1);
    EXPECT_EQ(menuItem, 1);
    EXPECT_TRUE(form.HasCommand("按钮1"));
    EXPECT_FALSE(form.HasCommand("按钮7"));
    EXPECT_FALSE(form.HasCommand("复制封面"));
}

TEST(FormModel, RowsArePaddedToTheColumnsAndCellsCompareAndSet) {
    FormModel form;
    std::size_t row = form.AppendRow("超级列表框1", {"1", "标题"});
    EXPECT_EQ(form.Row("超级列表框1", row).size(), 11u);
    // AppendRow was given two cells and filled the other nine with empty text, which is why an
    // expected value of "" matches column 5. The same call again is refused, because the cell now
    // holds 下载中.
    EXPECT_TRUE(form.CompareAndSetCell("超级列表框1", row, 5, "", "下载中"));
    EXPECT_FALSE(form.CompareAndSetCell("超级列表框1", row, 5, "", "下载中"));
    EXPECT_EQ(form.FindRow("超级列表框1", 5, "下载中"), row);
    // Valid columns are 0 to 10 and the only row is `row`, so this write and the next are each one
    // past the end. They must return false and not extend the list.
    EXPECT_FALSE(form.SetCell("超级列表框1", row, 11, "x"));
    EXPECT_FALSE(form.SetCell("超级列表框1", row + 1, 0, "x"));
    form.ClearRows("超级列表框1");
    EXPECT_EQ(form.RowCount("超级列表框1"), 0u);
}

TEST(FormModel, ConcurrentWritersLoseNothingAndObserversSeeEveryRow) {
    struct Counter : FormObserver {
        // Notifications come from the four writer threads, so the count is atomic. It adds up
        // `count` and not the number of calls, and must reach 4 × 1000 = 4000.
        std::atomic<std::size_t> inserted{0};
        void RowsInserted(std::size_t, std::size_t, std::size_t count) override {
            inserted += count;
        }
    } counter;
    FormModel form;
    form.AddObserver(&counter);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&form, t] {
            for (int i = 0; i < 1000; ++i) {
                form.AppendRow("超级列表框2", {std::to_string(t), std::to_string(i)});
                form.SetText("编辑框_网址", std::to_string(i));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(form.RowCount("超级列表框2"), 4000u);
    EXPECT_EQ(counter.inserted.load(), 4000u);
    form.RemoveObserver(&counter);
}

// A view is destroyed while workers write: once RemoveObserver returns, no notification may
// still be running in (or later enter) the removed observer.
TEST(FormModel, RemovingAnObserverWaitsForItsNotificationsInFlight) {
    struct SlowObserver : FormObserver {
        std::atomic<bool> entered{false};
        std::atomic<bool> inside{false};
        void ControlChanged(std::size_t, ControlProperty) override {
            // `inside` is set before `entered`, so once the test sees `entered`, the notification
            // is known to be in progress. A removal that returned during the 100 ms sleep would
            // find `inside` still true.
            inside = true;
            entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            inside = false;
        }
    };
    FormModel form;
    auto observer = std::make_unique<SlowObserver>();
    form.AddObserver(observer.get());
    std::thread worker([&form] { form.SetText("编辑框_网址", "a"); });
    while (!observer->entered) {
        std::this_thread::yield();
    }
    form.RemoveObserver(observer.get());
    EXPECT_FALSE(observer->inside) << "RemoveObserver returned while a notification ran";
    // The observer may be freed only after RemoveObserver has returned; before that the worker
    // could still be executing its method.
    observer.reset();
    form.SetText("编辑框_网址", "b");  // reaches no destroyed observer (ASan would say)
    worker.join();
}

// An observer may remove itself, or another observer, from inside a notification: that
// neither waits for its own thread nor calls the other one afterwards.
TEST(FormModel, RemovalFromInsideANotificationNeitherHangsNorCallsTheRemovedObserver) {
    struct Counting : FormObserver {
        int calls = 0;
        void ControlChanged(std::size_t, ControlProperty) override { ++calls; }
    };
    struct Remover : FormObserver {
        FormModel* form = nullptr;
        FormObserver* victim = nullptr;
        void ControlChanged(std::size_t, ControlProperty) override {
            form->RemoveObserver(victim);
            // This call is made while the observer's own ControlChanged is on the stack, so
            // waiting for that notification to end would never finish.
            form->RemoveObserver(this);
        }
    };
    FormModel form;
    Remover remover;
    Counting later;
    remover.form = &form;
    remover.victim = &later;
    // The order of registration matters: the remover has to be notified first, so that `later` is
    // removed while its turn in the same round is still to come.
    form.AddObserver(&remover);
    form.AddObserver(&later);
    form.SetText("编辑框_网址", "a");
    form.SetText("编辑框_网址", "b");
    EXPECT_EQ(later.calls, 0);
}

}  // namespace
}  // namespace corvane::form
