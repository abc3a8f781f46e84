#pragma once

#include <string_view>

#include "browser/detail/cdp_connection.h"

namespace corvane::browser::detail {

// A string member of a command's params; the value need not end in a NUL.
inline void WriteString(JsonWriter& writer, const char* key, std::string_view value) {
    writer.Key(key);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

}  // namespace corvane::browser::detail
