/*
 * Splits a caption into the texts around its gaps, looks up in a fixed table which edit boxes a
 * control frames, and orders texts and boxes from left to right. FrameSlots works on the two
 * counts alone and returns indexes, so the caller pairs them with the lists from CaptionPieces and
 * FramedBoxes. No state is kept between calls.
 */
#include "app/qt/framed_caption.h"

#include <array>

namespace corvane::app::qt {

namespace {

struct CaptionFrame {
    std::string_view control;
    std::array<std::string_view, 2> boxes;
    // How many places of `boxes` are filled; the unused ones are empty names and must not be
    // handed out.
    std::size_t count;
};

constexpr CaptionFrame kFrames[] = {
    {"选择框_输出日志", {"编辑框_监控位置"}, 1},
    {"标签7", {"编辑框_关键词监控深度", "编辑框_关键词刷新间隔秒"}, 2},
    {"标签5", {"编辑框_监控间隔时间", "编辑框_监控深度"}, 2},
    {"选择框_磁盘不足告警", {"编辑框_空间容量限制"}, 1},
};

}  // namespace

std::vector<std::string> CaptionPieces(std::string_view caption) {
    std::vector<std::string> pieces;
    std::string piece;
    // Blanks are counted, not copied, until the next other character decides their meaning: "a b
    // c" gives "a b" and "c", and blanks at either end vanish.
    std::size_t blanks = 0;
    auto finish = [&] {
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    };
    for (char c : caption) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        if (blanks >= 2) {
            finish();
        } else if (blanks == 1 && !piece.empty()) {
            piece += ' ';
        }
        blanks = 0;
        piece += c;
    }
    finish();
    return pieces;
}

std::vector<FrameSlot> FrameSlots(std::size_t pieces, std::size_t boxes) {
    const std::size_t gaps = pieces > 0 ? pieces - 1 : 0;
    // With 3 pieces and 1 box there are 2 gaps and the first filled one is gap 1: piece 0, piece
    // 1, box 0, piece 2.
    const std::size_t firstFilledGap = boxes < gaps ? gaps - boxes : 0;
    std::vector<FrameSlot> layout;
    std::size_t box = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        layout.push_back({FrameSlot::kPiece, piece});
        const bool gapFollows = piece < gaps;
        if (gapFollows && piece >= firstFilledGap && box < boxes) {
            layout.push_back({FrameSlot::kBox, box++});
        }
    }
    while (box < boxes) {
        layout.push_back({FrameSlot::kBox, box++});
    }
    return layout;
}

std::span<const std::string_view> FramedBoxes(std::string_view control) {
    for (const CaptionFrame& frame : kFrames) {
        if (frame.control == control) {
            // The span points into the constant table, so it stays valid for the whole run.
            return {frame.boxes.data(), frame.count};
        }
    }
    return {};
}

}  // namespace corvane::app::qt
