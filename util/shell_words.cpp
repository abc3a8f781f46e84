/*
 * Cuts a command line into words in one pass from left to right, gathering the current word while
 * a flag tells whether one is open.
 */
#include "util/shell_words.h"

namespace corvane::util {

std::vector<std::string> SplitShellWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set before the quotes are looked at, so that '' still yields an empty word.
        inWord = true;
        // A backslash at the very end has nothing to escape and is kept as a character.
        if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (c == '\'') {
            std::size_t close = line.find('\'', i + 1);
            std::size_t end = close == std::string_view::npos ? line.size() : close;
            word.append(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? line.size() : close;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // Before any other character the backslash stays: "a\n" keeps both the backslash
                // and the n.
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                word += line[i];
            }
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace corvane::util
