#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::util {

enum class Durability {
    // Flushed to the disk before the rename: the new content survives a power loss too.
    kSynced,
    // No flush: survives a crash of the program (the kernel holds the data), at a small
    // fraction of the cost, for records written by the thousand.
    kProcessCrashSafe,
};

// Writes `bytes` to a new temporary file in the folder of `target`, flushes it as
// `durability` says and renames it over `target`, so a crash leaves either the old file
// or the new one, never a half-written one. False when any step fails; the temporary
// file is then removed and `target` is untouched. The folder must exist.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         Durability durability = Durability::kSynced);

// True for the name of a temporary file WriteFileAtomically leaves behind when the process
// is killed between its write and its rename: the target's name, ".tmp-" and 16 lower-case
// hexadecimal digits.
bool IsAtomicWriteLeftover(std::string_view fileName);

// Removes such leftovers lying directly in `folder` and returns how many went. Only safe
// while no other process writes into the folder: a writer's temporary file in flight
// looks the same.
int RemoveAtomicWriteLeftovers(const std::filesystem::path& folder);

}  // namespace corvane::util
