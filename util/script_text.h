#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>

// Internal to util: how a script engine turns JSON values into text, for ScriptJsonObject.
namespace corvane::util {

// Number#toString(): the shortest digits that read back as the same double, in plain
// notation for exponents from -7 to 20 and as "1.5e+21" / "1e-7" beyond; -0 gives "0".
std::string ScriptNumberText(double value);

// String(value): strings as they are, numbers as above, "true"/"false", "null" for null,
// arrays as their elements joined with "," (null elements as ""), objects as
// "[object Object]".
std::string ScriptToString(const rapidjson::Value& value);

// JSON.stringify(value) without indentation: member order, escapes and number texts as
// a script engine writes them.
std::string ScriptStringify(const rapidjson::Value& value);

// A member name that a script engine treats as an array index ("0", "17"; not "01").
bool IsScriptArrayIndex(std::string_view name, unsigned* index = nullptr);

}  // namespace corvane::util
