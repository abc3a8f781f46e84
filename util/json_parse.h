#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>

// Internal to util: the one place where the JSON objects turn text into a RapidJSON
// document, so every object gets the same guards against hostile input.
namespace corvane::util {

// Nesting deeper than this is refused. The parser itself is iterative, but serialising,
// copying and the script-style conversions walk a document recursively; real answers of
// the site and of the browser stay far below this.
inline constexpr int kMaxJsonDepth = 1000;

enum class JsonDialect {
    kStrict,         // RFC 8259 JSON
    kScriptLiteral,  // also comments and trailing commas, as a script engine reads a literal
};

// A parsed document and the buffer its strings point into (parsed in place).
struct ParsedJson {
    std::string buffer;
    rapidjson::Document document;
};

// Parses UTF-8 `text` into `parsed`, replacing what it held. False on a syntax error, on
// nesting deeper than kMaxJsonDepth, on text after the value (a NUL byte included) or on
// an empty text; `parsed.document` is then null. A leading UTF-8 byte-order mark is
// skipped. The text is not checked for valid UTF-8: callers pass text that is.
bool ParseJson(std::string_view text, ParsedJson& parsed,
               JsonDialect dialect = JsonDialect::kStrict);

// The text itself when it is valid UTF-8; otherwise it is legacy text of the program's
// older files and is read as GBK.
std::string TextAsUtf8(std::string_view text);

// Compact JSON text of a value (RapidJSON's writer: UTF-8 kept as it is).
std::string JsonTextOf(const rapidjson::Value& value);

}  // namespace corvane::util
