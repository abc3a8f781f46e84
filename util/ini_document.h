#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::util {

// An INI text read and edited the way the Windows private-profile functions do it:
// section and key names compare case-insensitively (ASCII) and ignore surrounding blanks,
// values lose surrounding blanks and one pair of enclosing quotes, and an edit rewrites
// only its own line, so comments, unknown sections and keys of controls that no longer
// exist survive a save.
class IniDocument {
public:
    IniDocument() = default;
    static IniDocument Parse(std::string_view text);

    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Replaces the key's line, or adds the key at the end of its section, or adds the
    // section at the end of the text.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    // Key names of a section in file order.
    std::vector<std::string> Keys(std::string_view section) const;

    // The whole text, lines ended by `newline` (the private-profile files use CR LF).
    std::string Text(std::string_view newline = "\r\n") const;

private:
    struct SectionRange {
        std::size_t header;  // index of the "[name]" line
        std::size_t end;     // one past its last line
    };
    std::optional<SectionRange> FindSection(std::string_view section) const;

    std::vector<std::string> lines_;
};

}  // namespace corvane::util
