#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/atomic_file.h"

namespace corvane::util {

// The program's general JSON object: task files, author records, feed answers and small
// sets. Holds one document (an empty object to begin with) and reads it by path:
//
//   "//"                      the root ("//" in front of any path is optional)
//   "//data.videoList"        members joined by "."
//   "//data[2].content"       "[i]" is the i-th array element, counted from 1
//   "//a.[1].url"             also written after a dot
//
// Member names are taken as they stand, so a name holding "." or "[" cannot be reached
// by path; the member functions that take a `name` take it literally.
// Made fresh by its user; not shared between threads.
class JsonObject {
public:
    JsonObject();
    ~JsonObject();
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;
    JsonObject(JsonObject&&) noexcept;
    JsonObject& operator=(JsonObject&&) noexcept;

    // Replaces the document with `text` (UTF-8; text that is not is read as GBK, the
    // encoding of the program's older files). On failure the document is an empty object.
    bool Parse(std::string_view text);

    // Parse() of a file's content; false when it cannot be read or is not JSON.
    bool LoadFromFile(const std::filesystem::path& file);

    // Writes ToJson() to `file` through a temporary file renamed over it, so a crash never
    // leaves a half-written file. The folder must exist.
    bool SaveToFile(const std::filesystem::path& file,
                    Durability durability = Durability::kSynced) const;

    // The document as compact JSON text, members in their order.
    std::string ToJson() const;

    // Back to an empty object.
    void Clear();

    // Elements of the array at `path`, members of the object there; 0 for anything else
    // and for a missing path.
    int Count(std::string_view path) const;

    // Whether the value at `path` is an array.
    bool IsArray(std::string_view path) const;

    // The value at `path` as text: a string as its value, a number as its JSON text
    // (integers exactly), "true"/"false", objects and arrays as compact JSON; "" for null
    // and for a missing path.
    std::string GetText(std::string_view path) const;

    // GetText() of a string or a number; "" for anything else. For fields of outside
    // answers, where an object standing in for a title must not become one.
    std::string GetScalarText(std::string_view path) const;

    // The first non-empty string held by a member called `name` anywhere in the document,
    // in the order of its text (a member's own value is searched before the members after
    // it); "" when there is none. For answers whose field has moved about between
    // versions of a server.
    std::string FindMemberText(std::string_view name) const;

    // Whether `path` leads to a value (null included).
    bool Has(std::string_view path) const;

    // Sets the root member `name` to a string. A new member goes after the existing ones;
    // an existing one keeps its place and gets the new value. False when the root is not
    // an object (a parsed array, say).
    bool SetString(std::string_view name, std::string_view value);
    // The same with an integer value (sets of ids keep 1 for each id).
    bool SetInteger(std::string_view name, long long value);

    // Whether the root object has the member `name`.
    bool HasMember(std::string_view name) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvane::util
