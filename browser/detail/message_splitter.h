#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::browser::detail {

// Cuts the byte stream of the debugging pipe into messages: each message ends with
// one NUL byte, and a read may end anywhere inside a message.
class MessageSplitter {
public:
    // Appends `bytes` and returns every message completed by them, in order.
    std::vector<std::string> Feed(std::string_view bytes);

    // Bytes of a message not yet ended.
    std::size_t Pending() const noexcept { return partial_.size(); }

private:
    std::string partial_;
};

}  // namespace corvane::browser::detail
