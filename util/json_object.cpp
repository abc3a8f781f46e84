/*
 * Reads and changes one RapidJSON document held in State beside the text its strings may point
 * into. Readers that take a path have SplitPath cut it into steps and State::Find walk them;
 * setters go through State::Set, which reaches root members only. Document and buffer belong
 * together and are replaced together. A moved-from object has no State: readers then answer as for
 * a missing value, setters refuse, and Parse or Clear makes a new one.
 */
#include "util/json_object.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <rapidjson/document.h>

#include "platform/stdio_file.h"
#include "util/atomic_file.h"
#include "util/json_parse.h"

namespace corvane::util {

namespace {

constexpr std::string_view kRootMark = "//";

// One step of a path: a member name, or an element index counted from 1.
struct PathStep {
    // Borrows from the path given to SplitPath, so steps must not outlive that text.
    std::string_view name;
    std::size_t index = 0;  // 0: a name step
};

// Appends the "[i][j]" steps at the start of `part`; false when they are malformed.
bool AppendIndexes(std::string_view part, std::vector<PathStep>& steps) {
    while (!part.empty()) {
        if (part.front() != '[') {
            return false;
        }
        const auto close = part.find(']');
        // A close at 1 is an empty "[]". A close at 10 leaves nine digits, so the largest index is
        // 999999999 and the sum below cannot overflow.
        if (close == std::string_view::npos || close == 1 || close > 10) {
            return false;
        }
        std::size_t index = 0;
        for (char c : part.substr(1, close - 1)) {
            if (c < '0' || c > '9') {
                return false;
            }
            index = index * 10 + static_cast<std::size_t>(c - '0');
        }
        // "[0]" is refused because counting starts at 1 and a zero index would pass for a name
        // step.
        if (index == 0) {
            return false;
        }
        steps.push_back({{}, index});
        // What remains must open with "[" again, so "[1][2]" gives two steps and "[1]x" fails.
        part.remove_prefix(close + 1);
    }
    return true;
}

// Cuts at dots first, then splits each part at its first bracket: "//data[2].content" gives the
// name data, index 2, the name content. An empty path gives no steps, which Find takes as the
// root; nullopt means a malformed path.
std::optional<std::vector<PathStep>> SplitPath(std::string_view path) {
    if (path.starts_with(kRootMark)) {
        path.remove_prefix(kRootMark.size());
    }
    std::vector<PathStep> steps;
    if (path.empty()) {
        return steps;
    }
    std::size_t start = 0;
    while (true) {
        const auto dot = path.find('.', start);
        std::string_view part =
            path.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Catches "a..b" and a leading or trailing dot.
        if (part.empty()) {
            return std::nullopt;
        }
        const auto bracket = part.find('[');
        // A part such as "[1]" has no name before its bracket. Without a bracket, substr up to
        // npos takes the whole part as the name.
        if (bracket != 0) {
            steps.push_back({part.substr(0, bracket), 0});
        }
        if (bracket != std::string_view::npos && !AppendIndexes(part.substr(bracket), steps)) {
            return std::nullopt;
        }
        if (dot == std::string_view::npos) {
            return steps;
        }
        start = dot + 1;
    }
}

// The bytes of a regular file; nullopt when it cannot be read. Through stdio, whose
// errors are values (a stream buffer throws on some, such as reading a folder).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const platform::StdioFile in = platform::OpenStdioFile(file, "rb");
    if (!in) {
        return std::nullopt;
    }
    std::string content;
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in.get())) > 0) {
        content.append(block, got);
    }
    // fread returns 0 at the end and on an error alike; only ferror tells them apart, and a partly
    // read file is not handed on.
    if (std::ferror(in.get()) != 0) {
        return std::nullopt;
    }
    return content;
}

// A name that borrows `name`, for lookups only.
rapidjson::Value NameRef(std::string_view name) {
    return rapidjson::Value(rapidjson::StringRef(name.data(), name.size()));
}

// The first non-empty string of a member `name` at or below `value`, in text order. The
// parser refuses documents nested beyond kMaxJsonDepth, which bounds the recursion.
const rapidjson::Value* FirstMemberString(const rapidjson::Value& value, std::string_view name) {
    // An empty or non-string match does not end the search. In {"a":{"t":"x"},"t":"y"} a search
    // for "t" finds "x", since the value of "a" is searched before the next member.
    if (value.IsObject()) {
        for (const auto& member : value.GetObject()) {
            if (member.value.IsString() && member.value.GetStringLength() > 0 &&
                std::string_view(member.name.GetString(), member.name.GetStringLength()) == name) {
                return &member.value;
            }
            if (const rapidjson::Value* found = FirstMemberString(member.value, name)) {
                return found;
            }
        }
    } else if (value.IsArray()) {
        for (const auto& element : value.GetArray()) {
            if (const rapidjson::Value* found = FirstMemberString(element, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

}  // namespace

struct JsonObject::State {
    ParsedJson parsed;

    // Null stands for a malformed path, a missing value or a step of the wrong kind. The pointer
    // leads into the document, so it must not be kept across a change or a new parse.
    const rapidjson::Value* Find(std::string_view path) const {
        auto steps = SplitPath(path);
        if (!steps) {
            return nullptr;
        }
        const rapidjson::Value* value = &parsed.document;
        for (const auto& step : *steps) {
            if (step.index == 0) {
                if (!value->IsObject()) {
                    return nullptr;
                }
                auto member = value->FindMember(NameRef(step.name));
                if (member == value->MemberEnd()) {
                    return nullptr;
                }
                value = &member->value;
            } else {
                if (!value->IsArray() || step.index > value->Size()) {
                    return nullptr;
                }
                // The check above keeps the index within 1 to Size(), so "[2]" reads element 1
                // here and the cast loses nothing.
                value = &(*value)[static_cast<rapidjson::SizeType>(step.index - 1)];
            }
        }
        return value;
    }

    // Any text `value` owns must come from this document's allocator, because the value is moved
    // in and not copied.
    bool Set(std::string_view name, rapidjson::Value value) {
        auto& document = parsed.document;
        // FindMember and AddMember need an object, and the name's length must survive the cast to
        // SizeType below.
        if (!document.IsObject() || name.size() > std::numeric_limits<rapidjson::SizeType>::max()) {
            return false;
        }
        auto member = document.FindMember(NameRef(name));
        if (member != document.MemberEnd()) {
            // The pool allocator does not free single values, so the replaced one keeps its memory
            // until Clear or Parse swaps the document.
            member->value = std::move(value);
        } else {
            // The key is copied into the pool, as `name` belongs to the caller and may be gone
            // after the call.
            rapidjson::Value key(name.data(), static_cast<rapidjson::SizeType>(name.size()),
                                 document.GetAllocator());
            document.AddMember(key, value, document.GetAllocator());
        }
        return true;
    }
};

JsonObject::JsonObject() : state_(std::make_unique<State>()) {
    // A default document is null, and Set accepts only an object.
    Clear();
}

// These are defaulted here, where State is complete, because unique_ptr needs the full type to
// delete it.
JsonObject::~JsonObject() = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;

bool JsonObject::Parse(std::string_view text) {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    if (ParseJson(TextAsUtf8(text), state_->parsed)) {
        return true;
    }
    // ParseJson leaves a null document on failure; this restores an object that setters can fill.
    Clear();
    return false;
}

bool JsonObject::LoadFromFile(const std::filesystem::path& file) {
    auto content = ReadWholeFile(file);
    if (!content) {
        // A failed read also drops the former content, just as a failed parse does.
        Clear();
        return false;
    }
    return Parse(*content);
}

bool JsonObject::SaveToFile(const std::filesystem::path& file, Durability durability) const {
    return WriteFileAtomically(file, ToJson(), durability);
}

std::string JsonObject::ToJson() const {
    return state_ ? JsonTextOf(state_->parsed.document) : std::string("{}");
}

void JsonObject::Clear() {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    // The document goes first, since its strings may point into the buffer; replacing it also
    // releases its pool.
    state_->parsed.document = rapidjson::Document();
    state_->parsed.document.SetObject();
    state_->parsed.buffer.clear();
}

int JsonObject::Count(std::string_view path) const {
    const rapidjson::Value* value = state_ ? state_->Find(path) : nullptr;
    if (value == nullptr) {
        return 0;
    }
    if (value->IsArray()) {
        // SizeType is unsigned, so a size above INT32_MAX is capped rather than turned negative.
        // For arrays, the indexes 1 to Count are those a path can use.
        return static_cast<int>(std::min<rapidjson::SizeType>(value->Size(), INT32_MAX));
    }
    if (value->IsObject()) {
        return static_cast<int>(std::min<rapidjson::SizeType>(value->MemberCount(), INT32_MAX));
    }
    return 0;
}

std::string JsonObject::GetText(std::string_view path) const {
    const rapidjson::Value* value = state_ ? state_->Find(path) : nullptr;
    if (value == nullptr || value->IsNull()) {
        return {};
    }
    if (value->IsString()) {
        // The stored length is used, so a NUL inside the string does not cut it short.
        return std::string(value->GetString(), value->GetStringLength());
    }
    return JsonTextOf(*value);
}

bool JsonObject::IsArray(std::string_view path) const {
    const rapidjson::Value* value = state_ ? state_->Find(path) : nullptr;
    return value != nullptr && value->IsArray();
}

std::string JsonObject::GetScalarText(std::string_view path) const {
    const rapidjson::Value* value = state_ ? state_->Find(path) : nullptr;
    // Narrower than GetText: 12 gives "12" from both, but true gives "true" there and "" here.
    if (value == nullptr || !(value->IsString() || value->IsNumber())) {
        return {};
    }
    if (value->IsString()) {
        return std::string(value->GetString(), value->GetStringLength());
    }
    return JsonTextOf(*value);
}

std::string JsonObject::FindMemberText(std::string_view name) const {
    const rapidjson::Value* found =
        state_ ? FirstMemberString(state_->parsed.document, name) : nullptr;
    // Empty strings are skipped by the search, so "" here can only mean that nothing was found.
    return found == nullptr ? std::string()
                            : std::string(found->GetString(), found->GetStringLength());
}

bool JsonObject::Has(std::string_view path) const {
    return state_ && state_->Find(path) != nullptr;
}

bool JsonObject::SetString(std::string_view name, std::string_view value) {
    // A longer value would have its length truncated by the cast below.
    if (!state_ || value.size() > std::numeric_limits<rapidjson::SizeType>::max()) {
        return false;
    }
    // The text is copied into the pool of the very document that Set stores it in, so the caller's
    // `value` may go afterwards.
    auto& allocator = state_->parsed.document.GetAllocator();
    return state_->Set(
        name,
        rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator));
}

bool JsonObject::SetInteger(std::string_view name, long long value) {
    // Where int64_t is long, a bare long long would match several Value constructors equally; the
    // cast picks one.
    return state_ && state_->Set(name, rapidjson::Value(static_cast<int64_t>(value)));
}

bool JsonObject::HasMember(std::string_view name) const {
    if (!state_) {
        return false;
    }
    const auto& document = state_->parsed.document;
    // The object test comes first because FindMember requires an object; a root array simply has
    // no members.
    return document.IsObject() && document.FindMember(NameRef(name)) != document.MemberEnd();
}

}  // namespace corvane::util
