#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace corvane::util {

// One JSON document read the way a script engine reads a literal, answering values at
// script-style member paths with the engine's conversions to text. No script is run:
// documents are JSON (plus comments and trailing commas), paths are member chains.
// Made fresh by its user for one task; not shared between threads.
//
// Paths, resolved against the document's root, which is named "da":
//   ""                       the root
//   "data", "data.list"      members after a dot (the first needs none)
//   "['data']", "[\"a b\"]"  quoted member names in brackets
//   "list[0]", "[2]"         integer indexes in brackets, counted from 0
//   "da.data", "da['x']"     the same with the root named; when that names nothing, the
//                            path is tried once more below the root ("da" as a member)
//   "list.length"            the element count of an array, the length of a string
class ScriptJsonObject {
public:
    ScriptJsonObject();
    ~ScriptJsonObject();
    ScriptJsonObject(const ScriptJsonObject&) = delete;
    ScriptJsonObject& operator=(const ScriptJsonObject&) = delete;
    ScriptJsonObject(ScriptJsonObject&&) noexcept;
    ScriptJsonObject& operator=(ScriptJsonObject&&) noexcept;

    // Replaces the document with `text` (UTF-8; text that is not is read as GBK). True
    // when it holds a value other than null; otherwise the document is null and every
    // read gives "". Without `literalMode` a text that is a JSON string is evaluated: its
    // content is read once more as the document, as eval() would.
    bool Parse(std::string_view text, bool literalMode = false);

    // The value at `path` as the script engine's String(value): strings as they are,
    // numbers in Number#toString form, "true"/"false", arrays joined with "," (null
    // elements empty), objects "[object Object]". With `asJson`, JSON.stringify(value):
    // "null" for null. A path through a missing member, a null value (without `asJson`)
    // or a malformed path gives "".
    std::string GetText(std::string_view path, bool asJson = false) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvane::util
