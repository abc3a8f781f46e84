/*
 * Turns the program's arguments into a filled CommandLine or a message naming the problem. One
 * pass runs from left to right and stops at the first bad argument, so no half-filled result gets
 * out. Options and the address may come in any order, which is why a missing address or output
 * file is only noticed after the loop. An option given twice keeps its last value, while a second
 * address is refused.
 */
#include "tools/youtube/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace corvane::downloader {

namespace {

bool IsWebAddress(std::string_view text) {
    const auto startsWith = [text](std::string_view prefix) {
        if (text.size() <= prefix.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const char c =
                text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
            if (c != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

// A value that goes into a header line: a line end in it would start a header of its own.
bool FitsInHeader(std::string_view text) {
    // Without the cast, a platform with signed char would see the bytes of UTF-8 text as negative,
    // below 0x20, and refuse them.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Both bounds are inclusive, and `value` is written only on success, so a refused text leaves the
// caller's default alone.
bool ParseCount(const std::string& text, long long least, long long most, std::int64_t& value) {
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // "" stops where it began and "12x" stops at the x; both are refused.
    if (end == text.c_str() || *end != '\0' || errno != 0 || number < least || number > most) {
        return false;
    }
    value = number;
    return true;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool haveAddress = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "-o" || argument == "--ca-bundle" || argument == "--connections" ||
            argument == "--min-speed" || argument == "--min-speed-time" ||
            argument == "--referer" || argument == "--max-tries") {
            if (!hasValue) {
                return {std::nullopt, argument + " needs a value"};
            }
            // Moving `i` on keeps the value from being read as an argument itself. It is taken
            // whatever it looks like, even when it starts with a dash.
            const std::string& value = arguments[++i];
            if (argument == "-o") {
                line.output = value;
            } else if (argument == "--ca-bundle") {
                line.caBundle = value;
            } else if (argument == "--referer") {
                if (!IsWebAddress(value) || !FitsInHeader(value)) {
                    return {std::nullopt, "--referer takes an http:// or https:// address"};
                }
                line.referer = value;
            } else if (argument == "--min-speed") {
                if (!ParseCount(value, 0, 1LL << 40, line.minBytesPerSecond)) {
                    return {std::nullopt, "--min-speed takes a number of bytes per second"};
                }
            } else if (argument == "--min-speed-time") {
                std::int64_t seconds = 0;
                if (!ParseCount(value, 1, 86400, seconds)) {
                    return {std::nullopt, "--min-speed-time takes a number of seconds from 1"};
                }
                line.minSpeedSeconds = static_cast<int>(seconds);
            } else if (argument == "--max-tries") {
                std::int64_t tries = 0;
                if (!ParseCount(value, 1, 100, tries)) {
                    return {std::nullopt, "--max-tries takes a number from 1 to 100"};
                }
                line.maxTries = static_cast<int>(tries);
            } else {
                // Only --connections is left here. errno need not be checked: an overflowing
                // number comes back as the largest or smallest long, which the 1 to 16 range
                // refuses.
                char* end = nullptr;
                const long connections = std::strtol(value.c_str(), &end, 10);
                if (end == value.c_str() || *end != '\0' || connections < 1 || connections > 16) {
                    return {std::nullopt, "--connections takes a number from 1 to 16"};
                }
                line.connections = static_cast<int>(connections);
            }
        } else if (!haveAddress) {
            // A bare id or anything else would be fetched from nowhere sensible.
            if (!IsWebAddress(argument)) {
                return {std::nullopt, "not an http:// or https:// address: " + argument};
            }
            line.address = argument;
            haveAddress = true;
        } else {
            // An unknown option ends up here after the address, but before it is reported as not
            // being an address.
            return {std::nullopt, "unexpected argument: " + argument};
        }
    }
    if (!haveAddress) {
        return {std::nullopt, "no http:// or https:// address given"};
    }
    if (line.output.empty()) {
        return {std::nullopt, "no output file given (-o FILE)"};
    }
    return {std::move(line), {}};
}

}  // namespace corvane::downloader
