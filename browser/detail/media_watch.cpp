/*
 * Turns a paused request's JSON into a plain record and decides from it whether the request is
 * media and what happens to it. ReadPausedRequest builds the record, and JudgeOnWatchedPage
 * combines IsMediaRequest with the program's own patterns into a verdict. The patterns of
 * MediaWatchPatterns and the tests in IsMediaRequest describe the same cases, so a change to one
 * needs the matching change in the other. No state is kept between calls.
 */
#include "browser/detail/media_watch.h"

#include <algorithm>
#include <cctype>

#include "browser/detail/json_read.h"
#include "browser/detail/url_pattern.h"

namespace corvane::browser::detail {

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    // Given both ends, std::equal reports texts of different length as unequal instead of reading
    // past the shorter one. The casts below matter because std::tolower is undefined for negative
    // char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && SameNameIgnoringCase(text.substr(0, start.size()), start);
}

std::string_view TrimmedStart(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

PausedRequest ReadPausedRequest(const rapidjson::Value& params) {
    PausedRequest paused;
    paused.resourceType = StringOf(params, "resourceType");
    // A response-stage pause carries the answer's status, or the reason there is none.
    paused.responseStage = Member(params, "responseStatusCode") != nullptr ||
                           Member(params, "responseErrorReason") != nullptr;
    if (const auto* request = Member(params, "request")) {
        paused.url = StringOf(*request, "url");
        if (const auto* headers = Member(*request, "headers");
            headers != nullptr && headers->IsObject()) {
            // Request headers come as one object of name and value members, while the response
            // headers below are an array of objects with `name` and `value`. Request header values
            // that are not strings are skipped.
            for (const auto& header : headers->GetObject()) {
                if (header.value.IsString()) {
                    paused.requestHeaders.emplace_back(header.name.GetString(),
                                                       header.value.GetString());
                }
            }
        }
    }
    if (const auto* headers = Member(params, "responseHeaders");
        headers != nullptr && headers->IsArray()) {
        for (const auto& header : headers->GetArray()) {
            paused.responseHeaders.emplace_back(StringOf(header, "name"),
                                                StringOf(header, "value"));
        }
    }
    return paused;
}

std::vector<InterceptRegistry::Pattern> MediaWatchPatterns() {
    return {
        {"*", "Request", "Media"},
        {"*", "Response", "XHR"},
        {"*", "Response", "Fetch"},
    };
}

bool PatternPauses(const InterceptRegistry::Pattern& pattern, const PausedRequest& request) {
    // Any stage text other than "Response", an empty one included, counts as the request stage.
    const bool stageFits = request.responseStage == (pattern.stage == "Response");
    const bool typeFits =
        pattern.resourceType.empty() || pattern.resourceType == request.resourceType;
    return stageFits && typeFits && MatchesUrlPattern(pattern.urlPattern, request.url);
}

// The returned view points into `headers`, so it must not outlive them.
std::string_view ContentTypeOf(const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        if (SameNameIgnoringCase(name, "content-type")) {
            return value;
        }
    }
    return {};
}

bool IsMediaRequest(const PausedRequest& request) {
    if (request.resourceType == "Media") {
        // An element's request counts only before it is sent. If a program pattern pauses it again
        // at the answer, this is false, so the watch does not report it a second time.
        return !request.responseStage;
    }
    if (request.resourceType != "XHR" && request.resourceType != "Fetch") {
        return false;
    }
    // Leading blanks and letter case do not matter: " Video/MP4; x=1" matches "video/", while
    // "application/json" does not.
    const auto type = TrimmedStart(ContentTypeOf(request.responseHeaders));
    return request.responseStage &&
           (StartsWithIgnoringCase(type, "video/") || StartsWithIgnoringCase(type, "audio/"));
}

MediaRequest MediaRequestOf(const PausedRequest& request) {
    MediaRequest media;
    media.url = request.url;
    media.resourceType = request.resourceType;
    if (request.responseStage) {
        // Before the answer there is no type to read, so `mimeType` stays empty. Otherwise it is
        // the whole header value, parameters included.
        media.mimeType = ContentTypeOf(request.responseHeaders);
    }
    media.requestHeaders = request.requestHeaders;
    return media;
}

PausedVerdict JudgeOnWatchedPage(const std::vector<InterceptRegistry::Pattern>& programPatterns,
                                 const PausedRequest& request) {
    PausedVerdict verdict;
    verdict.report = IsMediaRequest(request);
    const bool programWants =
        std::any_of(programPatterns.begin(), programPatterns.end(),
                    [&](const auto& pattern) { return PatternPauses(pattern, request); });
    // The program's own interception comes first: it sees its requests as it would
    // without the watch, media or not, and it alone answers them.
    if (programWants) {
        verdict.fate = PausedFate::kToHandlers;
    } else {
        // With no program pattern fitting, an element's "Media" request is reported and failed,
        // and a "Fetch" answered with "application/json" continues unreported. `report` does not
        // depend on the patterns, so media handed to the program's handlers is still reported.
        verdict.fate = verdict.report ? PausedFate::kFail : PausedFate::kContinue;
    }
    return verdict;
}

}  // namespace corvane::browser::detail
