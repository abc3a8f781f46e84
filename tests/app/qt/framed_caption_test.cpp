/*
 * Checks the helpers behind captions that have edit boxes set into them: a caption is split at its
 * wide gaps, the number of pieces and boxes gives their order in the row, and a lookup names the
 * boxes that belong to a caption. The line-end conversion between form model and Qt text is
 * checked here too. The tests create no widgets; the lookup is compared with the control
 * inventory.
 */
#include "app/qt/framed_caption.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/qt/qt_text.h"
#include "form/control_inventory.h"

namespace corvane::app::qt {
namespace {

// A run of two or more blanks separates pieces and is dropped, at the ends as well, so an empty
// caption gives no pieces at all.
TEST(CaptionPieces, SplitAtGapsOfTwoOrMoreBlanks) {
    struct Case {
        std::string_view caption;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"输出日志      正在监控第          个账号", {"输出日志", "正在监控第", "个账号"}},
        {"磁盘空间不足               M自动暂停", {"磁盘空间不足", "M自动暂停"}},
        {"监控类目- 分类 页面", {"监控类目- 分类 页面"}},  // single blanks belong to the text
        {"  前后  ", {"前后"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptionPieces(c.caption), c.pieces) << c.caption;
    }
}

// With p pieces there are p - 1 gaps, and the boxes take the last of them. For 3 pieces and 1 box
// the second gap is used, giving T0T1B0T2; for 2 pieces and 2 boxes the first box takes the only
// gap and the second follows the text.
TEST(FrameSlots, BoxesFillTheLastGapsThenFollowTheText) {
    using S = FrameSlot;
    // Writes a row as a string, T for a piece and B for a box, each with its index, so that one
    // comparison covers kind and order.
    auto kinds = [](const std::vector<FrameSlot>& row) {
        std::string shape;
        for (const FrameSlot& slot : row) {
            shape += (slot.kind == S::kPiece ? 'T' : 'B') + std::to_string(slot.index);
        }
        return shape;
    };
    EXPECT_EQ(kinds(FrameSlots(3, 1)), "T0T1B0T2");    // 输出日志 正在监控第 [ ] 个账号
    EXPECT_EQ(kinds(FrameSlots(3, 2)), "T0B0T1B1T2");  // 最多采集 [ ] 页，刷新间隔 [ ] 秒
    EXPECT_EQ(kinds(FrameSlots(2, 2)), "T0B0T1B1");    // 刷新间隔 [ ] 秒，监控页数： [ ]
    EXPECT_EQ(kinds(FrameSlots(1, 1)), "T0B0");
    EXPECT_EQ(kinds(FrameSlots(0, 1)), "B0");
}

// Captions and boxes are tied together by name, so renaming a control or moving it to another tab,
// page or group without its partner fails here. A caption without boxes gives an empty list.
TEST(FramedBoxes, NameBoxesOfTheSamePageAndGroup) {
    for (std::string_view framer : {"选择框_输出日志", "标签7", "标签5", "选择框_磁盘不足告警"}) {
        const form::ControlSpec* spec = form::FindControl(framer);
        ASSERT_NE(spec, nullptr) << framer;
        ASSERT_FALSE(FramedBoxes(framer).empty()) << framer;
        for (std::string_view box : FramedBoxes(framer)) {
            const form::ControlSpec* boxSpec = form::FindControl(box);
            ASSERT_NE(boxSpec, nullptr) << box;
            EXPECT_EQ(boxSpec->kind, form::ControlKind::kEditBox) << box;
            EXPECT_EQ(boxSpec->placement.tab, spec->placement.tab) << box;
            EXPECT_EQ(boxSpec->placement.page, spec->placement.page) << box;
            EXPECT_EQ(boxSpec->placement.group, spec->placement.group) << box;
        }
    }
    EXPECT_TRUE(FramedBoxes("标签2").empty());
}

// The round trip normalises instead of preserving: a lone LF or a lone CR becomes LF in Qt and
// comes back as CR LF, which is why "back" differs from "model" in those cases.
TEST(MultilineText, CrLfInTheModelBareLfInTheWidget) {
    struct Case {
        std::string model;
        QString qt;
        std::string back;
    };
    const Case cases[] = {
        {"王者荣耀\r\n吃鸡", QString::fromUtf8("王者荣耀\n吃鸡"), "王者荣耀\r\n吃鸡"},
        {"a\r\n\r\nb\r\n", QStringLiteral("a\n\nb\n"), "a\r\n\r\nb\r\n"},
        {"lf\nonly", QStringLiteral("lf\nonly"), "lf\r\nonly"},
        {"cr\ronly", QStringLiteral("cr\nonly"), "cr\r\nonly"},
        {"", QString(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MultilineToQt(c.model), c.qt) << c.model;
        EXPECT_EQ(MultilineToModel(c.qt), c.back) << c.model;
    }
    // A pasted CR LF stays one line end.
    EXPECT_EQ(MultilineToModel(QStringLiteral("x\r\ny")), "x\r\ny");
}

}  // namespace
}  // namespace corvane::app::qt
