#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The kit's calls about itself: its version, the program folder it works from and where
// its own log texts go.
namespace corvane::browser {

// The version the kit answers and the program expects of it.
inline constexpr std::string_view kKitVersion = "5.6.21";

// Answers a question to one of the kit's modules: ("owlform", "version") gives
// kKitVersion. Any other module or question gives the empty text.
std::string form_common_api(std::string_view module, std::string_view question,
                            std::string_view argument = {});

// The program folder: a relative browser profile folder is taken below it.
void form_set_run_dir(std::filesystem::path folder);
std::filesystem::path form_run_dir();

// Gets each of the kit's log texts (why a start failed, ...), on the thread that made the
// text. An empty handler drops them, as before the first call.
using KitLogHandler = std::function<void(std::string_view text)>;
void form_logcall(KitLogHandler handler);

}  // namespace corvane::browser
