#include "browser/library_calls.h"

#include <memory>
#include <mutex>
#include <utility>

#include "browser/detail/kit_log.h"

namespace corvane::browser {

namespace {

struct LibraryState {
    std::mutex mutex;
    std::filesystem::path runDir;
    // Shared so that a log text in flight keeps its handler while another is set.
    std::shared_ptr<const KitLogHandler> log;
};

LibraryState& State() {
    // Never destroyed, like the kit: its threads may log while the process ends.
    static auto* state = new LibraryState;
    return *state;
}

}  // namespace

std::string form_common_api(std::string_view module, std::string_view question,
                            std::string_view /*argument*/) {
    if (module == "owlform" && question == "version") {
        return std::string(kKitVersion);
    }
    return {};
}

void form_set_run_dir(std::filesystem::path folder) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.runDir = std::move(folder);
}

std::filesystem::path form_run_dir() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.runDir;
}

void form_logcall(KitLogHandler handler) {
    auto shared = handler ? std::make_shared<const KitLogHandler>(std::move(handler)) : nullptr;
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.log = std::move(shared);
}

namespace detail {

void KitLog(std::string_view text) {
    std::shared_ptr<const KitLogHandler> handler;
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        handler = state.log;
    }
    if (handler) {
        (*handler)(text);
    }
}

}  // namespace detail

}  // namespace corvane::browser
