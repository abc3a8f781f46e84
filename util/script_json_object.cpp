/*
 * Holds one parsed JSON document and answers script-style member paths on it as text. GetText
 * hands the path to Evaluate, which has SplitChain cut it into names and then takes one Member
 * step per name, starting at the root. What comes out is a pointer into the document or a computed
 * length, and GetText turns that into text. A malformed path and a missing member end the same
 * way, as an Evaluated with nothing in it and so as empty text.
 */
#include "util/script_json_object.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <rapidjson/document.h>

#include "util/json_parse.h"
#include "util/script_text.h"

namespace corvane::util {

namespace {

constexpr std::string_view kRootName = "da";

// What a member chain evaluates to: a value of the document, a length the engine
// computes, or nothing (undefined, or an error on the way).
struct Evaluated {
    // Points into the State's document and does not own it, so it must not be kept across another
    // Parse.
    const rapidjson::Value* value = nullptr;
    std::optional<double> length;

    bool Undefined() const { return value == nullptr && !length; }
    // The "da != null" test of the engine: neither undefined nor null.
    bool NamesSomething() const { return length || (value != nullptr && !value->IsNull()); }
};

// Bytes from 0x80 up are accepted undecoded, which lets names in any script follow a dot. A digit
// cannot come first, so ".0" is malformed while "[0]" is not.
bool IsIdentifierByte(char c, bool first) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || byte >= 0x80) {
        return true;
    }
    return !first && c >= '0' && c <= '9';
}

// Puts the top bits in a lead byte and six bits in each byte after it: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// One character that is not a hex digit spoils the whole value. The caller passes four digits,
// well within the 32 bits.
std::optional<std::uint32_t> HexValue(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) {
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// Reads a quoted name starting at the quote `chain[pos]`; pos ends behind the closing quote.
std::optional<std::string> ReadQuotedName(std::string_view chain, std::size_t& pos) {
    const char quote = chain[pos++];
    std::string name;
    while (pos < chain.size() && chain[pos] != quote) {
        char c = chain[pos++];
        if (c != '\\') {
            name += c;
            continue;
        }
        if (pos >= chain.size()) {
            return std::nullopt;
        }
        c = chain[pos++];
        switch (c) {
            case 'n':
                name += '\n';
                break;
            case 't':
                name += '\t';
                break;
            case 'r':
                name += '\r';
                break;
            case 'b':
                name += '\b';
                break;
            case 'f':
                name += '\f';
                break;
            case 'v':
                name += '\v';
                break;
            case '0':
                // std::string keeps the NUL, and Member compares names by length, so such a name
                // can still be found.
                name += '\0';
                break;
            case 'u': {
                // The length is tested first because substr would quietly return fewer digits near
                // the end of the chain.
                auto code = pos + 4 <= chain.size() ? HexValue(chain.substr(pos, 4)) : std::nullopt;
                if (!code) {
                    return std::nullopt;
                }
                pos += 4;
                AppendUtf8(name, *code);
                break;
            }
            default:
                name += c;  // \\ \' \" and any other escaped character stand for themselves
        }
    }
    // The loop ran out of text before a closing quote, so the chain is malformed.
    if (pos >= chain.size()) {
        return std::nullopt;
    }
    ++pos;
    return name;
}

// Splits a member chain (".a", "['b']", "[0]", in any sequence) into member names.
std::optional<std::vector<std::string>> SplitChain(std::string_view chain) {
    // `.a['b c'][007]` gives "a", "b c" and "7". An empty chain gives an empty list, which is
    // valid and stands for the starting value itself.
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < chain.size()) {
        if (chain[pos] == '.') {
            const std::size_t start = ++pos;
            while (pos < chain.size() && IsIdentifierByte(chain[pos], pos == start)) {
                ++pos;
            }
            // Catches a lone dot, two dots in a row and a name that starts with a digit.
            if (pos == start) {
                return std::nullopt;
            }
            names.emplace_back(chain.substr(start, pos - start));
        } else if (chain[pos] == '[') {
            ++pos;
            if (pos < chain.size() && (chain[pos] == '\'' || chain[pos] == '"')) {
                auto name = ReadQuotedName(chain, pos);
                if (!name) {
                    return std::nullopt;
                }
                names.push_back(std::move(*name));
            } else {
                const std::size_t start = pos;
                while (pos < chain.size() && chain[pos] >= '0' && chain[pos] <= '9') {
                    ++pos;
                }
                // Brackets take a quoted name or plain digits; a minus sign, a space or an
                // expression ends up here.
                if (pos == start) {
                    return std::nullopt;
                }
                // A number in brackets stands for its own text: [007] is "7".
                std::string_view digits = chain.substr(start, pos - start);
                // The last digit is kept, so [000] is "0" and not an empty name.
                while (digits.size() > 1 && digits.front() == '0') {
                    digits.remove_prefix(1);
                }
                names.emplace_back(digits);
            }
            // Shared by both bracket forms, each of which leaves pos just behind its content.
            if (pos >= chain.size() || chain[pos] != ']') {
                return std::nullopt;
            }
            ++pos;
        } else {
            return std::nullopt;
        }
    }
    return names;
}

// UTF-16 code units of a UTF-8 text, which is what a script engine counts.
double Utf16Length(std::string_view text) {
    double units = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            // Continuation bytes (10xxxxxx) were skipped above, so this counts once per character.
            // A lead byte from 0xF0 up starts a character beyond U+FFFF, which takes two units in
            // UTF-16.
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

Evaluated Member(const Evaluated& from, const std::string& name) {
    if (from.value == nullptr) {
        return {};  // members of numbers we computed, of undefined: nothing
    }
    const rapidjson::Value& value = *from.value;
    if (value.IsObject()) {
        // JSON.parse keeps the last of repeated names.
        for (auto it = value.MemberEnd(); it != value.MemberBegin();) {
            // The iterator starts one past the last member, so it steps back before it is read.
            --it;
            if (name == std::string_view(it->name.GetString(), it->name.GetStringLength())) {
                return {&it->value, std::nullopt};
            }
        }
        return {};
    }
    if (value.IsArray()) {
        // Objects have returned by now, so an object's own member called "length" is read as a
        // normal member.
        if (name == "length") {
            return {nullptr, static_cast<double>(value.Size())};
        }
        unsigned index = 0;
        // The bound is tested here because rapidjson's operator[] treats an index past the end as
        // a programming error, not as undefined.
        if (IsScriptArrayIndex(name, &index) && index < value.Size()) {
            return {&value[index], std::nullopt};
        }
        return {};
    }
    if (value.IsString() && name == "length") {
        return {nullptr, Utf16Length({value.GetString(), value.GetStringLength()})};
    }
    return {};
}

Evaluated Evaluate(const rapidjson::Value& root, std::string_view chain) {
    auto names = SplitChain(chain);
    if (!names) {
        return {};
    }
    Evaluated current{&root, std::nullopt};
    for (const auto& name : *names) {
        current = Member(current, name);
        // A null member does not count as undefined and can be the final result; a further step
        // from it gives nothing.
        if (current.Undefined()) {
            break;
        }
    }
    return current;
}

}  // namespace

struct ScriptJsonObject::State {
    ParsedJson parsed;
};

ScriptJsonObject::ScriptJsonObject() : state_(std::make_unique<State>()) {
    // Until the first Parse the document is an empty object, where rapidjson's default would be
    // null.
    state_->parsed.document.SetObject();
}

ScriptJsonObject::~ScriptJsonObject() = default;
ScriptJsonObject::ScriptJsonObject(ScriptJsonObject&&) noexcept = default;
ScriptJsonObject& ScriptJsonObject::operator=(ScriptJsonObject&&) noexcept = default;

bool ScriptJsonObject::Parse(std::string_view text, bool literalMode) {
    // A moved-from object has no state; parsing into it makes it usable again.
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    ParsedJson& parsed = state_->parsed;
    if (!ParseJson(TextAsUtf8(text), parsed, JsonDialect::kScriptLiteral)) {
        return false;
    }
    if (!literalMode && parsed.document.IsString()) {
        // Copied out because the second parse replaces the document that owns this string. The
        // text "{\"a\":1}", quotes included, thus ends up as an object with member a. This happens
        // once: a string found inside the string stays a string.
        const std::string inner(parsed.document.GetString(), parsed.document.GetStringLength());
        if (!ParseJson(inner, parsed, JsonDialect::kScriptLiteral)) {
            return false;
        }
    }
    // A text of just null parses without error but still counts as no value.
    return !parsed.document.IsNull();
}

std::string ScriptJsonObject::GetText(std::string_view path, bool asJson) const {
    if (!state_) {
        return {};
    }
    const rapidjson::Value& root = state_->parsed.document;
    Evaluated found;
    bool resolved = false;
    // The character after the prefix decides: "da.x" and "da[0]" name the root, while "data"
    // merely starts with the same letters.
    if (path.starts_with(kRootName) &&
        (path.size() == kRootName.size() || path[kRootName.size()] == '.' ||
         path[kRootName.size()] == '[')) {
        found = Evaluate(root, path.substr(kRootName.size()));
        // Null counts as unresolved too. For {"da":{"x":1}} the path "da.x" first looks for x in
        // the root, finds nothing, and the second try reaches 1 through the member "da".
        resolved = found.NamesSomething();
    }
    if (!resolved) {
        // These forms are already chains; any other path lacks its leading dot, so "data.list"
        // becomes ".data.list".
        if (path.empty() || path.front() == '[') {
            found = Evaluate(root, path);
        } else {
            found = Evaluate(root, "." + std::string(path));
        }
    }
    // Comes before the null test on value, since a computed length has no value behind it.
    if (found.length) {
        return ScriptNumberText(*found.length);
    }
    if (found.value == nullptr) {
        return {};
    }
    if (asJson) {
        return ScriptStringify(*found.value);
    }
    // null.toString() throws in the engine; the read gives nothing.
    return found.value->IsNull() ? std::string() : ScriptToString(*found.value);
}

}  // namespace corvane::util
