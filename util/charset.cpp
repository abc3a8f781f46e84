#include "util/charset.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <iconv.h>

#include "util/detail/byte_search.h"
#include "util/detail/utf8.h"
#include "util/text.h"

namespace corvane::util {

namespace {

// Code page 936 rather than plain GBK: it is what the settings files were written in
// (it also holds the euro sign as 0x80).
constexpr const char* kGbk = "CP936";
constexpr const char* kUtf8 = "UTF-8";

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid()) {
            iconv_close(handle_);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// How many input bytes one "?" stands for when iconv stops at `rest`.
using SkipRule = std::size_t (*)(std::string_view rest);

// A UTF-8 input stops iconv either at a character the target lacks (skip it whole) or at
// a broken byte (skip that byte).
std::size_t SkipUtf8Character(std::string_view rest) {
    return detail::CharacterLength(rest, 0);
}

std::size_t SkipOneByte(std::string_view) {
    return 1;
}

std::string Convert(const IconvHandle& converter, std::string_view input, SkipRule skip) {
    std::string out(std::max<std::size_t>(input.size() + input.size() / 2, 16), '\0');
    std::size_t used = 0;
    char* in = const_cast<char*>(input.data());  // iconv's signature; it never writes here
    std::size_t inLeft = input.size();
    const auto ensureRoom = [&](std::size_t room) {
        if (out.size() - used < room) {
            out.resize(std::max(out.size() * 2, used + room));
        }
    };
    // The final call with no input flushes the shift state of stateful encodings.
    bool flushed = false;
    while (!flushed) {
        char* target = out.data() + used;
        std::size_t targetLeft = out.size() - used;
        const bool flushing = inLeft == 0;
        const std::size_t result =
            flushing ? iconv(converter.get(), nullptr, nullptr, &target, &targetLeft)
                     : iconv(converter.get(), &in, &inLeft, &target, &targetLeft);
        used = out.size() - targetLeft;
        if (result != static_cast<std::size_t>(-1)) {
            flushed = flushing;
            continue;
        }
        if (errno == E2BIG) {
            ensureRoom(out.size());
            continue;
        }
        if (flushing) {
            break;
        }
        // EILSEQ (broken or unmappable) and EINVAL (cut off at the end) alike.
        const std::size_t bytes = std::min(inLeft, skip({in, inLeft}));
        ensureRoom(1);
        out[used++] = '?';
        in += bytes;
        inLeft -= bytes;
    }
    out.resize(used);
    return out;
}

std::string ConvertOrEmpty(const char* to, const char* from, std::string_view input,
                           SkipRule skip) {
    if (input.empty()) {
        return {};
    }
    const IconvHandle converter(to, from);
    return converter.valid() ? Convert(converter, input, skip) : std::string();
}

// Pages that declare gb2312 are written in its superset GBK in practice, and Windows
// decodes every name of this family as code page 936; so does this program.
bool IsGbkFamily(std::string_view folded) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "gb2312",      "gbk",      "x-gbk",      "cp936",  "ms936",
        "windows-936", "csgb2312", "gb_2312-80", "chinese"};
    return std::find(kNames.begin(), kNames.end(), folded) != kNames.end();
}

// iconv treats "/" in a name as the start of conversion flags; charset names that come
// from a page are plain tokens, and anything else is refused before it reaches iconv.
bool IsPlainCharsetName(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == ':';
    });
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    const std::size_t size = text.size();
    for (std::size_t pos = 0; pos < size;) {
        // Markup is mostly ASCII: eight bytes at a time while no high bit is set.
        std::uint64_t word = 0;
        while (pos + sizeof word <= size) {
            std::memcpy(&word, text.data() + pos, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            pos += sizeof word;
        }
        if (pos == size) {
            break;
        }
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = detail::WellFormedSequenceLength(text, pos);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

std::string MakeValidUtf8(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = detail::WellFormedSequenceLength(text, pos);
        if (length == 0) {
            out += kReplacement;
            ++pos;
            continue;
        }
        out.append(text, pos, length);
        pos += length;
    }
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    return ConvertOrEmpty(kGbk, kUtf8, utf8, SkipUtf8Character);
}

std::string GbkToUtf8(std::string_view gbk) {
    return ConvertOrEmpty(kUtf8, kGbk, gbk, SkipOneByte);
}

std::optional<std::string> ToUtf8From(std::string_view text, std::string_view fromCharset) {
    const std::string_view name = Trim(fromCharset);
    if (!IsPlainCharsetName(name)) {
        return std::nullopt;
    }
    std::string folded;
    for (const char c : name) {
        folded += detail::FoldAscii(c);
    }
    const std::string from = IsGbkFamily(folded) ? kGbk : folded;
    const IconvHandle converter(kUtf8, from.c_str());
    if (!converter.valid()) {
        return std::nullopt;
    }
    if (text.empty()) {
        return std::string();
    }
    const bool fromUtf8 = folded == "utf-8" || folded == "utf8";
    return Convert(converter, text, fromUtf8 ? SkipUtf8Character : SkipOneByte);
}

std::size_t GbkByteLength(std::string_view utf8) {
    return Utf8ToGbk(utf8).size();
}

std::string_view CutAtCharacter(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) {
        return utf8;
    }
    std::size_t end = maxBytes;
    while (end > 0 && !detail::IsCharacterStart(utf8, end)) {
        --end;
    }
    return utf8.substr(0, end);
}

}  // namespace corvane::util
