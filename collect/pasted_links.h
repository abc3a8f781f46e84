#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::collect {

// What one pasted line names.
enum class LinkKind {
    kVideo,         // a video of the site: `id` is its video id
    kAuthor,        // an author's home page: `id` is the author id
    kRepeated,      // names the same video or author as an earlier line: `id` is that id
    kUnrecognised,  // neither, or an address of another site
};

struct PastedLink {
    std::string line;  // the line as pasted, without the white space around it
    LinkKind kind = LinkKind::kUnrecognised;
    std::string id;

    bool operator==(const PastedLink&) const = default;
};

// The non-blank lines of `text` (CR LF, LF or CR line ends; spaces and tabs around a line
// dropped), each classified. A line is a video when it is a bare video id, or an address or
// path the site writes for a video: "/<id>", "/video/<id>", "/i<id>/", a series episode
// "/<album>?id=<episode>"; it is an author when it is a home address "/home/<id>…". An
// address with a host counts only on `siteDomain` or a host below it ("www." + domain);
// with or without "http(s)://".
std::vector<PastedLink> ClassifyPastedLines(std::string_view text, std::string_view siteDomain);

}  // namespace corvane::collect
