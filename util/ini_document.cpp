/*
 * Keeps an INI text as a plain list of lines and interprets them anew on each call, so lines that
 * mean nothing here pass through unchanged. Parse splits the text, FindSection turns a section
 * name into a range of line indexes, and Value, SetValue and Keys scan the lines of that range.
 * Text joins the list again. No index of keys is stored, so an edit has nothing else to keep in
 * step, but a range is valid only until lines are inserted.
 */
#include "util/ini_document.h"

#include "util/text.h"

namespace corvane::util {

namespace {

// Only A to Z are folded; other bytes, including those of UTF-8 characters, must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// The name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> SectionNameOf(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') {
        return std::nullopt;
    }
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // Text after the first "]" is ignored: "[ a ] x" names section "a", and "[]" names the empty
    // section.
    return Trim(line.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// The views in the result point into `line`, so they must not outlive it or a change to it. The
// first "=" splits, so "a=b=c" has key "a" and value "b=c". Only ";" starts a comment.
std::optional<KeyValue> KeyValueOf(std::string_view line) {
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') {
        return std::nullopt;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyValue{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

// Takes off one matching pair at most; the size test keeps a lone quote from counting as both
// ends.
std::string Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

}  // namespace

// A final line break adds no empty line: "a\n" gives one line and "a\n\n" gives two.
IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument document;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        document.lines_.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return document;
}

// The first section of that name wins, and its range runs to the next header of any name. Lines
// before the first header belong to no section.
std::optional<IniDocument::SectionRange> IniDocument::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionNameOf(lines_[i]);
        if (!name || !EqualsIgnoringAsciiCase(*name, Trim(section))) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionNameOf(lines_[end])) {
            ++end;
        }
        return SectionRange{i, end};
    }
    return std::nullopt;
}

// The first matching key wins. An entry "key=" gives an empty string, whereas a missing key or
// section gives nullopt.
std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view key) const {
    auto range = FindSection(section);
    if (!range) {
        return std::nullopt;
    }
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        auto entry = KeyValueOf(lines_[i]);
        if (entry && EqualsIgnoringAsciiCase(entry->key, Trim(key))) {
            return Unquoted(entry->value);
        }
    }
    return std::nullopt;
}

void IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    std::string line = std::string(Trim(key)) + "=" + std::string(value);
    auto range = FindSection(section);
    if (!range) {
        lines_.push_back("[" + std::string(Trim(section)) + "]");
        lines_.push_back(std::move(line));
        return;
    }
    // Starting at the header makes the first key of an empty section go right below it. Comments
    // and other nonblank lines move the mark too, blank ones do not: with "[a]", "x=1", "", "[b]"
    // the mark ends at 1 and the new line goes in at 2, ahead of the blank line that separates the
    // sections.
    std::size_t lastEntry = range->header;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        auto entry = KeyValueOf(lines_[i]);
        if (!entry) {
            if (!Trim(lines_[i]).empty()) {
                lastEntry = i;
            }
            continue;
        }
        if (EqualsIgnoringAsciiCase(entry->key, Trim(key))) {
            // The whole line is replaced, so the key takes the caller's spelling and old quotes
            // around the value go.
            lines_[i] = std::move(line);
            return;
        }
        lastEntry = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), std::move(line));
}

// Keys come back as spelled in the text, and a repeated key appears each time.
std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    if (auto range = FindSection(section)) {
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            if (auto entry = KeyValueOf(lines_[i])) {
                keys.emplace_back(entry->key);
            }
        }
    }
    return keys;
}

std::string IniDocument::Text(std::string_view newline) const {
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        text += newline;
    }
    return text;
}

}  // namespace corvane::util
