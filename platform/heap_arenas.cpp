#include "platform/heap_arenas.h"

#include <malloc.h>

#include <cstdlib>

namespace corvane::platform {

namespace {
constexpr int kArenas = 2;
}  // namespace

void LimitHeapArenas() {
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
        ::mallopt(M_ARENA_MAX, kArenas);
    }
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace corvane::platform
