#include "collect/pasted_links.h"

#include <algorithm>
#include <set>
#include <utility>

#include "collect/author_list.h"
#include "util/video_id.h"

namespace corvane::collect {

namespace {

bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
    return lowered;
}

std::string_view Trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// The host (without port) and the rest of an address; the host is empty for a bare path.
// False when the line is no address at all.
bool SplitAddress(std::string_view line, std::string& host, std::string_view& path) {
    const std::string lowered = Lowered(line.substr(0, 8));
    std::size_t hostStart = 0;
    if (lowered.starts_with("https://")) {
        hostStart = 8;
    } else if (lowered.starts_with("http://")) {
        hostStart = 7;
    } else if (line.starts_with("//")) {
        hostStart = 2;
    } else if (line.starts_with("/")) {
        host.clear();
        path = line;
        return true;
    }
    const std::size_t hostEnd = std::min(line.find_first_of("/?#", hostStart), line.size());
    std::string_view hostPort = line.substr(hostStart, hostEnd - hostStart);
    hostPort = hostPort.substr(0, hostPort.find(':'));
    // Without a scheme only something that looks like a host name is taken for one.
    if (hostPort.empty() || (hostStart == 0 && hostPort.find('.') == std::string_view::npos)) {
        return false;
    }
    host = Lowered(hostPort);
    path = line.substr(hostEnd);
    return true;
}

// A domain configured with a port (a site on loopback) is the same site on any port.
bool OnSite(std::string_view host, std::string_view siteDomain) {
    const std::string domain = Lowered(siteDomain.substr(0, siteDomain.find(':')));
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

// True when `pathPart` (the path without query) has the shape of a video page:
// "/<digits>", "/video/<digits>" or "/i<digits>", with or without a final "/".
bool IsVideoPath(std::string_view pathPart) {
    if (pathPart.ends_with('/')) {
        pathPart.remove_suffix(1);
    }
    for (std::string_view prefix : {"/video/", "/i", "/"}) {
        if (pathPart.starts_with(prefix) && IsDigits(pathPart.substr(prefix.size()))) {
            return true;
        }
    }
    return false;
}

PastedLink Classify(std::string_view line, std::string_view siteDomain) {
    PastedLink link{std::string(line), LinkKind::kUnrecognised, {}};
    if (IsDigits(line)) {
        if (util::FindVideoId(line) == line) {
            link.kind = LinkKind::kVideo;
            link.id = std::string(line);
        }
        return link;
    }
    std::string host;
    std::string_view path;
    if (!SplitAddress(line, host, path) || (!host.empty() && !OnSite(host, siteDomain))) {
        return link;
    }
    path = path.substr(0, path.find('#'));
    if (path.starts_with("/home/")) {
        link.id = AuthorIdOf(std::string(siteDomain) + std::string(path), siteDomain);
        if (!link.id.empty()) {
            link.kind = LinkKind::kAuthor;
        }
        return link;
    }
    if (IsVideoPath(path.substr(0, path.find('?')))) {
        link.id = util::FindVideoId(path);
        if (!link.id.empty()) {
            link.kind = LinkKind::kVideo;
        }
    }
    return link;
}

}  // namespace

std::vector<PastedLink> ClassifyPastedLines(std::string_view text, std::string_view siteDomain) {
    std::vector<PastedLink> links;
    std::set<std::pair<LinkKind, std::string>> seen;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty()) {
            continue;
        }
        PastedLink link = Classify(line, siteDomain);
        if (link.kind != LinkKind::kUnrecognised && !seen.emplace(link.kind, link.id).second) {
            link.kind = LinkKind::kRepeated;
        }
        links.push_back(std::move(link));
    }
    return links;
}

}  // namespace corvane::collect
