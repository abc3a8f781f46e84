#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Text cutting and small conversions shared by every layer. All text is UTF-8;
// "one character" means one whole UTF-8 sequence, never a byte of one.
namespace corvane::util {

// The text between the first `leftMark` found from the 1-based character position
// `startPos` (below 1 counts as 1) and the next `rightMark` after it; empty when either
// mark is missing or empty. Every "#引号" in either mark stands for a double quote.
// `ignoreCase` folds ASCII letters only.
std::string TextBetween(std::string_view text, std::string_view leftMark,
                        std::string_view rightMark, long startPos = 1, bool ignoreCase = false);

// Every left + between + right run of `text`, case-sensitive. After a hit the next left
// mark is searched from just behind the previous left mark (after its last byte); ends at
// the first left mark (or its right mark) that is missing. Empty marks give no runs.
// Runs overlap only when right marks are missing, and then every later run reaches to the
// same far right mark; collecting stops before the runs together would exceed four times
// the text's size (at least 1 MiB), which a page with sound marks never reaches.
std::vector<std::string> CollectAllBetween(std::string_view text, std::string_view left,
                                           std::string_view right);

// Splits at every separator (an empty piece between two separators is an item; one at
// the very end yields none), keeps each exact item once at its first place, joins again.
std::string DedupeItems(std::string_view text, std::string_view separator);

// `text` with every non-overlapping `from`, searched left to right, replaced by `to`; a
// replacement is never searched again. An empty `from` leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// `text` without the bytes of `blanks` at either end; blanks inside stay. The default is
// the space and the tab, what header and settings lines pad with.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t");

// Every byte of the UTF-8 text as "%XX" with upper-case hex digits, letters included.
std::string PercentEncodeAll(std::string_view text);

// Non-overlapping occurrences of `title` in `page`, ASCII letters compared without regard
// to case; 0 when either is empty.
int LookAlikeCount(std::string_view page, std::string_view title);

// The number formed by the leading decimal digits of a control text ("800M" → 800);
// 0 when it starts with no digit (a sign or a blank is no digit). Saturates instead of
// overflowing.
long long LeadingInteger(std::string_view text);

// "2024年3月5日9时7分" for 09:07:00: no leading zeros, trailing zero time parts left out.
std::string FileNameDateTime(const std::tm& localTime);

// Turns an outside name (title, author, id) into one safe file-name component: no path
// separators, no "." or "..", no control characters, none of \ / : * ? " < > |, at most
// 200 bytes cut at a whole character. Never empty: a name with nothing left becomes "_".
// Each refused character or broken UTF-8 byte becomes "_"; trailing dots and blanks are
// dropped and Windows device names (CON, NUL, COM1, ...) get a leading "_", so that the
// same name stays one distinct file on every system.
std::string SafeFileNameComponent(std::string_view name);

// The first `maxCharacters` characters of UTF-8 `text` (the whole text when it has no
// more), never ending inside a character; a broken byte counts as one character.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxCharacters);

}  // namespace corvane::util
