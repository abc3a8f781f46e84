#pragma once

namespace corvane::platform {

// Keeps the C library's memory allocator to a few arenas for the whole process. By default
// glibc gives threads arenas of their own, up to eight for each core, and each arena keeps
// what its threads freed; a program that runs for days, with a thread for every download,
// then grows its resident size with the arenas its threads ever touched. Its threads wait
// on the network and on child processes, so sharing two arenas costs them nothing
// measurable. Called first thing in main, before any thread starts; a MALLOC_ARENA_MAX the
// user set is left to rule.
void LimitHeapArenas();

// Gives the system back the pages of memory the allocator holds free, inside its arenas as
// well as at their ends. A burst of work (downloads held up, then let go at once) leaves
// holes between the memory that stays; without this they stay resident for good.
void ReturnFreedMemory();

}  // namespace corvane::platform
