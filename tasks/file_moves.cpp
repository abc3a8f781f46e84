/*
 * Finds a free name by trying the move itself and reading its error, with no separate look at the
 * target beforehand.
 */
#include "tasks/file_moves.h"

#include <string>
#include <system_error>

#include "platform/file_move.h"

namespace corvane::tasks {

namespace {

constexpr int kMaxNameAttempts = 1000;

}  // namespace

MoveOutcome MoveWithoutReplacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    const std::error_code error = platform::MoveFileWithoutReplacing(from, to);
    if (!error) {
        return MoveOutcome::kMoved;
    }
    // Only a taken name leads MoveToFreeName to another try; any other error ends its search at
    // once.
    return error == std::errc::file_exists ? MoveOutcome::kTargetExists : MoveOutcome::kFailed;
}

std::optional<std::filesystem::path> MoveToFreeName(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) {
    const std::filesystem::path folder = to.parent_path();
    const std::string stem = to.stem().string();
    const std::string extension = to.extension().string();
    std::filesystem::path candidate = to;
    // `number` is the suffix of the next candidate, one step ahead of the try: 2 tries `to`
    // itself, 3 tries "stem (2)", and 1001 tries "stem (1000)", the 1000th and last.
    for (int number = 2; number <= kMaxNameAttempts + 1; ++number) {
        switch (MoveWithoutReplacing(from, candidate)) {
            case MoveOutcome::kMoved:
                return candidate;
            case MoveOutcome::kFailed:
                return std::nullopt;
            case MoveOutcome::kTargetExists:
                candidate = folder / (stem + " (" + std::to_string(number) + ")" + extension);
                break;
        }
    }
    return std::nullopt;
}

}  // namespace corvane::tasks
