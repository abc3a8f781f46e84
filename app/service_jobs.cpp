/*
 * Turns a comma-separated job list into jobs in start order, and maps each job to its buttons and
 * its need for a browser. The enum's values double as indexes into the name table, so both must
 * keep the same order.
 */
#include "app/service_jobs.h"

#include <algorithm>

#include "util/text.h"

namespace corvane::app {

std::string_view JobName(ServiceJob job) {
    return kServiceJobNames[static_cast<std::size_t>(job)];
}

ParsedJobs ParseServiceJobs(std::string_view list) {
    ParsedJobs parsed;
    // One flag per job removes duplicates and sorts: "download,monitor,download" gives monitor,
    // then download.
    std::vector<bool> named(std::size(kServiceJobNames), false);
    // The bound includes the list's size so that an empty last name is still seen: "monitor," has
    // size 8, start becomes 8, and the empty rest is reported as an error. After a last name
    // without a comma, start is size + 1 and the loop ends.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        const std::string_view name = util::Trim(list.substr(start, end - start));
        start = end + 1;
        const auto* found =
            std::find(std::begin(kServiceJobNames), std::end(kServiceJobNames), name);
        if (found == std::end(kServiceJobNames)) {
            parsed.error = name.empty() ? "an empty job in '" + std::string(list) + "'"
                                        : "unknown job '" + std::string(name) + "'";
            parsed.error += " (jobs: monitor, keywords, channel, feed, download)";
            // The job list is still empty here, as it is filled only once every name is known.
            return parsed;
        }
        named[static_cast<std::size_t>(found - std::begin(kServiceJobNames))] = true;
    }
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (named[i]) {
            parsed.jobs.push_back(static_cast<ServiceJob>(i));
        }
    }
    return parsed;
}

std::vector<JobButton> ButtonsOf(ServiceJob job) {
    switch (job) {
        case ServiceJob::kMonitor:
            return {{"按钮_开始", "开始监控"}};
        case ServiceJob::kKeywords:
            return {{"按钮_监控关键词", "开始监控关键词"}};
        case ServiceJob::kChannel:
            return {{"按钮_监控类目", "开始监控类目"}};
        case ServiceJob::kFeed:
            return {{"按钮_开始采集", "开始采集"}};
        case ServiceJob::kDownload:
            return {{"按钮_下载", "开始下载"}, {"按钮_开始下载", "开始下载"}};
    }
    return {};
}

bool NeedsBrowser(ServiceJob job) {
    return job != ServiceJob::kFeed;
}

}  // namespace corvane::app
