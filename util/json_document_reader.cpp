/*
 * Parses one JSON text, with fallbacks for broken backslashes and for GBK bytes, and then answers
 * lookups by path. The getters go through State::Find, which looks up a plain name directly in the
 * root object and sends any other path through ToJsonPointer and FollowPointer. A failed lookup
 * ends as a null pointer, which each getter turns into its fallback or an empty result. Parse
 * clears the reader first, so a refused text leaves no earlier document readable.
 */
#include "util/json_document_reader.h"

#include <algorithm>
#include <cstdint>

#include <rapidjson/document.h>

#include "util/charset.h"
#include "util/json_parse.h"
#include "util/text.h"

namespace corvane::util {

namespace {

// Only this much of the text is looked at for a "{" or "[" before parsing at all.
constexpr std::size_t kOpeningWindow = 100;

// The empty path counts as a name too, so it asks for a member called "" unless the caller wants
// the root.
bool IsMemberName(std::string_view path) {
    return path.find_first_of("./[") == std::string_view::npos;
}

// One reference token of a JSON pointer with "~1" and "~0" undone.
std::string UnescapeToken(std::string_view token) {
    if (token.find('~') == std::string_view::npos) {
        return std::string(token);
    }
    // "~1" must be undone before "~0": "~01" stands for "~1", and the other order would turn it
    // into "/".
    return ReplaceAll(ReplaceAll(token, "~1", "/"), "~0", "~");
}

// An array index token: "0" or digits without a leading zero.
bool ArrayIndex(std::string_view token, rapidjson::SizeType& index) {
    // Nine digits at most, so the value cannot overflow the 32-bit index.
    if (token.empty() || token.size() > 9 || (token.size() > 1 && token.front() == '0')) {
        return false;
    }
    index = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            return false;
        }
        index = index * 10 + static_cast<rapidjson::SizeType>(c - '0');
    }
    return true;
}

// The name is wrapped by pointer and length, without a copy and without needing a terminating
// zero. A value that is not an object yields null, which is how a path running through a number or
// string ends.
const rapidjson::Value* FindMember(const rapidjson::Value& object, std::string_view name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    auto member =
        object.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
    return member == object.MemberEnd() ? nullptr : &member->value;
}

// Walks one token at a time: for "/a/0/b" it takes member "a", element 0 if that is an array, then
// member "b". In an object "0" is an ordinary member name. The pointer "/" holds one empty token,
// so it means the member "" and not the root.
const rapidjson::Value* FollowPointer(const rapidjson::Value& root, std::string_view pointer) {
    if (pointer.empty() || pointer.front() != '/') {
        return nullptr;
    }
    const rapidjson::Value* value = &root;
    std::size_t start = 1;
    while (value != nullptr) {
        const auto slash = pointer.find('/', start);
        const std::string token = UnescapeToken(
            pointer.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (value->IsArray()) {
            rapidjson::SizeType index = 0;
            value = ArrayIndex(token, index) && index < value->Size() ? &(*value)[index] : nullptr;
        } else {
            value = FindMember(*value, token);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return value;
}

}  // namespace

// `holding` is true only after a successful parse; Find checks it first, so whatever a failed
// attempt left in `parsed` is never read.
struct JsonDocumentReader::State {
    ParsedJson parsed;
    bool holding = false;

    // The value at `path`; the empty path is the root when `emptyIsRoot`.
    const rapidjson::Value* Find(std::string_view path, bool emptyIsRoot = false) const {
        if (!holding) {
            return nullptr;
        }
        const rapidjson::Value& root = parsed.document;
        if (path.empty() && emptyIsRoot) {
            return &root;
        }
        // Comes before the pointer conversion, so a plain name is taken literally: "a~1" looks for
        // exactly that name, while inside a longer path "~1" means "/".
        if (IsMemberName(path)) {
            return FindMember(root, path);
        }
        return FollowPointer(root, ToJsonPointer(path));
    }
};

JsonDocumentReader::JsonDocumentReader() : state_(std::make_unique<State>()) {}
// The destructor and the moves are defined here because State is incomplete in the header. A
// moved-from reader has a null `state_`; the getters treat that as empty, and Clear makes a new
// State.
JsonDocumentReader::~JsonDocumentReader() = default;
JsonDocumentReader::JsonDocumentReader(JsonDocumentReader&&) noexcept = default;
JsonDocumentReader& JsonDocumentReader::operator=(JsonDocumentReader&&) noexcept = default;

// Each separator becomes "/", so "a[0].b" first gives "/a/0//b" and then, with the double slash
// collapsed, "/a/0/b". A backslash before any other character stays in the name.
std::string JsonDocumentReader::ToJsonPointer(std::string_view path) {
    std::string pointer = "/";
    pointer.reserve(path.size() + 1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '\\' && i + 1 < path.size() && (path[i + 1] == '.' || path[i + 1] == '/')) {
            pointer += path[++i];  // an escaped "." stays in the name; "\/" is a "/" like any
        } else if (c == '.' || c == '[' || c == ']') {
            pointer += '/';
        } else {
            pointer += c;
        }
    }
    // One replacing pass, as the format was first defined: "///" leaves "//".
    pointer = ReplaceAll(pointer, "//", "/");
    // Drops the slash left by a closing "]": "a[0]" gives "/a/0/" and then "/a/0". A lone "/" is
    // kept.
    if (pointer.size() > 1 && pointer.back() == '/') {
        pointer.pop_back();
    }
    return pointer.empty() ? "/" : pointer;
}

std::string JsonDocumentReader::RepairBackslashes(std::string_view text) {
    // Within a run of backslashes, the one right before a "u" stays with it as "\u"; the
    // others pair up as "\\" from the left, and one left over is doubled.
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '\\') {
            out += text[pos++];
            continue;
        }
        std::size_t run = 0;
        while (pos + run < text.size() && text[pos + run] == '\\') {
            ++run;
        }
        const bool beforeU = pos + run < text.size() && text[pos + run] == 'u';
        const std::size_t paired = beforeU ? run - 1 : run;
        out.append(paired + paired % 2, '\\');
        if (beforeU) {
            out += "\\u";
            ++pos;  // the "u"
        }
        pos += run;
    }
    // A "\\" pair in front of a "\u" turns into "\\\u"; give the escape its own pair too.
    return ReplaceAll(out, "\\\\\\u", "\\\\\\\\\\u");
}

bool JsonDocumentReader::Parse(std::string_view text) {
    Clear();
    const std::string_view opening = text.substr(0, std::min(text.size(), kOpeningWindow));
    if (opening.size() < 2 || opening.find_first_of("{[") == std::string_view::npos) {
        return false;
    }
    State& state = *state_;
    if (IsValidUtf8(text)) {
        // The second attempt runs only when the first fails, so the repair costs nothing for
        // well-formed messages.
        state.holding =
            ParseJson(text, state.parsed) || ParseJson(RepairBackslashes(text), state.parsed);
    } else {
        // Not UTF-8: the text of an older GBK source. Converted it can only be read as it
        // is; the two attempts above would have failed on its bytes anyway.
        state.holding = ParseJson(GbkToUtf8(text), state.parsed);
    }
    return state.holding;
}

bool JsonDocumentReader::HasDocument() const {
    return state_ && state_->holding;
}

// An empty string counts as absent. The length is passed along, so a zero character inside the
// text does not cut it short.
std::string JsonDocumentReader::GetString(std::string_view path, std::string_view fallback) const {
    const rapidjson::Value* value = state_ ? state_->Find(path) : nullptr;
    if (value != nullptr && value->IsString() && value->GetStringLength() > 0) {
        return std::string(value->GetString(), value->GetStringLength());
    }
    return std::string(fallback);
}

// A stored 0 also gives the fallback, so a caller with a nonzero fallback cannot tell 0 from
// absent. Numbers such as 3.0 or 3000000000 are not ints here and give the fallback as well.
int JsonDocumentReader::GetInt(std::string_view path, int fallback) const {
    const rapidjson::Value* value = state_ ? state_->Find(path) : nullptr;
    if (value != nullptr && value->IsInt() && value->GetInt() != 0) {
        return value->GetInt();
    }
    return fallback;
}

// A JSON null at `path` is a value and is written out as such; only a missing one gives the
// fallback. The empty path means the member "" here, unlike in Count and MemberNames.
std::string JsonDocumentReader::GetJsonText(std::string_view path,
                                            std::string_view fallback) const {
    const rapidjson::Value* value = state_ ? state_->Find(path) : nullptr;
    if (value == nullptr) {
        return std::string(fallback);
    }
    return JsonTextOf(*value);
}

int JsonDocumentReader::Count(std::string_view path) const {
    const rapidjson::Value* value = state_ ? state_->Find(path, true) : nullptr;
    if (value == nullptr) {
        return 0;
    }
    const rapidjson::SizeType count = value->IsArray()    ? value->Size()
                                      : value->IsObject() ? value->MemberCount()
                                                          : 0;
    // The cap keeps a count above the int range from turning negative in the cast.
    return static_cast<int>(std::min<rapidjson::SizeType>(count, INT32_MAX));
}

std::vector<std::string> JsonDocumentReader::MemberNames(std::string_view path) const {
    std::vector<std::string> names;
    const rapidjson::Value* value = state_ ? state_->Find(path, true) : nullptr;
    if (value == nullptr || !value->IsObject()) {
        return names;
    }
    names.reserve(value->MemberCount());
    for (const auto& member : value->GetObject()) {
        names.emplace_back(member.name.GetString(), member.name.GetStringLength());
    }
    return names;
}

// Builds an ordinary path: "items", 1 and "name" give "items/0/name". An empty `arrayPath` reaches
// a root array. Since `member` is part of the path, separators in it lead deeper.
std::string JsonDocumentReader::ElementString(std::string_view arrayPath, int index,
                                              std::string_view member,
                                              std::string_view fallback) const {
    std::string path(arrayPath);
    path += '/';
    // Widened before subtracting so that the lowest int cannot overflow. Index 0 becomes "-1",
    // which ArrayIndex rejects, so the fallback is returned.
    path += std::to_string(static_cast<long long>(index) - 1);
    path += '/';
    path += member;
    return GetString(path, fallback);
}

// Also makes a moved-from reader usable again, which Parse relies on when it dereferences
// `state_`.
void JsonDocumentReader::Clear() {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    state_->holding = false;
    state_->parsed.document = rapidjson::Document();
    state_->parsed.buffer.clear();
}

}  // namespace corvane::util
