#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::util {

// Reads values out of one JSON document by dotted path; made for the browser's event
// messages, which arrive now and then with broken escapes. Made fresh for one event;
// not shared between threads.
//
// A path without ".", "/" and "[" names a member of the root object. Any other path is
// turned into a JSON pointer by ToJsonPointer ("params.request.url" → "/params/request/url",
// "a[0].b" → "/a/0/b"); array indexes count from 0 there. Reads of an empty reader and of
// absent paths give "" or 0, or the fallback when one is given. Texts are UTF-8.
class JsonDocumentReader {
public:
    JsonDocumentReader();
    ~JsonDocumentReader();
    JsonDocumentReader(const JsonDocumentReader&) = delete;
    JsonDocumentReader& operator=(const JsonDocumentReader&) = delete;
    JsonDocumentReader(JsonDocumentReader&&) noexcept;
    JsonDocumentReader& operator=(JsonDocumentReader&&) noexcept;

    // "\." and "\/" keep a literal "." or "/" inside a name ("a\.b.c" → "/a.b/c"); ".",
    // "[" and "]" separate; doubled separators collapse; the empty path gives "/".
    static std::string ToJsonPointer(std::string_view path);

    // Doubles every backslash that does not start a valid-looking escape: "\u" and "\\"
    // stay, any other single backslash (as in C:\dir) becomes "\\".
    static std::string RepairBackslashes(std::string_view text);

    // Clear(), then reads `text`. Refused at once when it is shorter than two bytes or
    // holds neither "{" nor "[" in its first 100 bytes. Then tried as it is, then with
    // RepairBackslashes, then - for a text that is not valid UTF-8 - converted from GBK.
    // A valid UTF-8 text that failed twice has nothing to convert and is refused.
    bool Parse(std::string_view text);

    bool HasDocument() const;

    // The string at `path`; `fallback` when that is empty (absent, not a string, or "").
    std::string GetString(std::string_view path, std::string_view fallback = {}) const;

    // The integer at `path` (one that fits in an int); `fallback` when that is 0 (absent,
    // not an integer, or 0).
    int GetInt(std::string_view path, int fallback = 0) const;

    // The value at `path` as compact JSON text; `fallback` when there is none.
    std::string GetJsonText(std::string_view path, std::string_view fallback = {}) const;

    // Elements of an array, members of an object, 0 otherwise. The empty path is the root.
    int Count(std::string_view path) const;

    // Member names of the object at `path` (the root for the empty path) in document
    // order; none for anything that is not an object.
    std::vector<std::string> MemberNames(std::string_view path) const;

    // GetString of member `member` of element `index` (counted from 1) of the array at
    // `arrayPath`.
    std::string ElementString(std::string_view arrayPath, int index, std::string_view member,
                              std::string_view fallback = {}) const;

    void Clear();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvane::util
