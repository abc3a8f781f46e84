#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Captions with gaps of blanks that edit boxes sit in ("最多采集      页，刷新间隔      秒").
// The window shows such a caption as its pieces with the boxes placed in the gaps.
namespace corvane::app::qt {

// The caption's pieces: the texts between runs of two or more blanks, trimmed.
std::vector<std::string> CaptionPieces(std::string_view caption);

// One slot of a framed row, left to right: a piece of the caption or one of the boxes.
struct FrameSlot {
    enum Kind { kPiece, kBox } kind;
    std::size_t index;
};

// Places `boxes` boxes among `pieces` pieces: boxes fill the last gaps between pieces (an
// earlier gap only separates two texts); boxes beyond the gaps follow the last piece.
std::vector<FrameSlot> FrameSlots(std::size_t pieces, std::size_t boxes);

// The edit boxes a control's caption frames, in order; empty for any other control.
std::span<const std::string_view> FramedBoxes(std::string_view control);

}  // namespace corvane::app::qt
