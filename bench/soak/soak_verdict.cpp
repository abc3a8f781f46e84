/*
 * Turns the record of a finished soak run into a verdict: a list of pass or fail goals with their
 * figures, detail lines, the rules in words, and one JSON document. Judge first matches saved
 * files to published videos, then sorts each video into exactly one state, then weighs the stop,
 * the growth and the resumes, and writes the JSON last, because its overall pass flag is read from
 * the goals gathered before it. PrintVerdict needs only the finished Verdict. Judging also looks
 * at the disk once, for part files beside leftover locks, so the save folder must still be in
 * place.
 */
#include "bench/soak/soak_verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace corvane::soak {

namespace {

// These limits are also spelled out in the goal names passed to add, so a changed number needs its
// text changed too. The RSS limit is strict (exactly 5 fails), while the resume limit is inclusive
// (exactly 1.0 s passes).
constexpr double kRssGoalMbPerHour = 5;
constexpr double kResumeGoalSeconds = 1.0;
constexpr double kRestartWarmUpMinutes = 5;

// Bytes from 0x20 upwards, apart from the quote and the backslash, are copied unchanged, so UTF-8
// text such as the Chinese titles goes through as it is; the output is valid JSON only if the
// input is valid UTF-8.
std::string JsonText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                // Without the cast, a platform with signed char would see the bytes of multi-byte
                // UTF-8 characters as negative, hence below 0x20, and escape them into nonsense.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    quoted += escaped;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

// `format` must hold exactly one conversion for a double, since the compiler cannot check it here.
// Text beyond 63 characters is cut off.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Least squares of RSS over time within each program start (each start has its own
// level), in MB per hour; nothing without two samples of one start.
std::optional<double> PooledSlope(const std::vector<const Sample*>& window) {
    // Each start is centred on its own means before its sums are added to the shared ones, so a
    // jump in level between two starts does not count as growth. Example: one start goes from 100
    // to 102 MB in an hour and a later one from 50 to 52 MB; each adds 1 to the covariance and 0.5
    // to the variance, giving 2 / 1 = 2 MB per hour, although the level fell in between.
    std::map<pid_t, std::vector<const Sample*>> byStart;
    for (const Sample* sample : window) {
        byStart[sample->pid].push_back(sample);
    }
    double covariance = 0;
    double variance = 0;
    for (const auto& [pid, samples] : byStart) {
        if (samples.size() < 2) {
            continue;
        }
        double meanT = 0;
        double meanY = 0;
        for (const Sample* s : samples) {
            // Minutes become hours and KiB become MB here, which is what gives the result its
            // unit.
            meanT += s->minute / 60;
            meanY += static_cast<double>(s->program.rssKiB) / 1024;
        }
        meanT /= static_cast<double>(samples.size());
        meanY /= static_cast<double>(samples.size());
        for (const Sample* s : samples) {
            const double t = s->minute / 60 - meanT;
            covariance += t * (static_cast<double>(s->program.rssKiB) / 1024 - meanY);
            variance += t * t;
        }
    }
    // Zero when no start had two samples, or when all samples of each start share one minute; the
    // division below would then have no meaning.
    if (variance <= 0) {
        return std::nullopt;
    }
    return covariance / variance;
}

}  // namespace

bool Verdict::AllPass() const {
    // True for an empty list as well, so the answer means something only once Judge has added its
    // goals.
    return std::all_of(goals.begin(), goals.end(), [](const Goal& goal) { return goal.pass; });
}

// Works from the record alone apart from the one look at the disk, and changes nothing in it. A
// goal that lacks the data to be measured is handled case by case: too few samples fail the growth
// goals, while a run without kills passes the resume goal.
Verdict Judge(const SoakRecord& record) {
    Verdict verdict;
    std::string json = "{";
    // The order of the calls is the order of the goals in both the JSON and the printed table.
    const auto add = [&](std::string name, bool pass, std::string figure) {
        verdict.goals.push_back({std::move(name), pass, std::move(figure)});
    };

    // This text describes the chain of branches further down and takes its two time limits from
    // the same fields, so a change to the branches has to be made here too.
    verdict.rules =
        "A published video counts as saved when exactly one .mp4 in the save folder holds its "
        "bytes (FNV-1a of the whole file). Not saved, it is 'failed' when the log has its "
        "下载失败 line; 'still waiting' when it is queued (a task file or done marker) and was "
        "out at most " +
        std::to_string(record.graceSeconds) +
        " s before the end, or was shown by the site at most that long before the end; 'not "
        "yet due' when no read of its author list, page or feed answered since it was out and "
        "it was out at most " +
        std::to_string(record.dueSeconds) +
        " s (one compressed day, the monitor's floor of a visit a day) before the end; "
        "anything else is LOST. Videos out before the start count as out at the start." +
        (record.drainSeconds > 0
             ? " Nothing was published in the last " + std::to_string(record.drainSeconds) + " s."
             : std::string());
    // Every published video: saved once with its bytes, or a reason why not.
    std::map<std::string, int> savedCount;
    int wrongBytes = 0;
    // An empty id marks a file whose bytes match no published video. It counts only as wrong bytes
    // and never towards a video, so the video it was meant to be can still turn out lost.
    for (const SavedFile& file : record.saved) {
        if (file.id.empty()) {
            ++wrongBytes;
            verdict.details.push_back("bytes of no published video: " + file.path + " (" +
                                      std::to_string(file.size) + " bytes)");
        } else {
            ++savedCount[file.id];
        }
    }
    int saved = 0, twice = 0, lost = 0, failed = 0, waiting = 0, notDue = 0;
    std::string videosJson;
    // The first matching branch decides, so the order carries meaning: files on disk outrank a
    // failure line, and a failure line outranks any waiting state. A video that failed once and
    // was saved later is therefore simply saved.
    for (const PublishedVideo& video : record.ledger) {
        const int count = savedCount.count(video.id) ? savedCount.at(video.id) : 0;
        const bool queued = record.queued.count(video.id) > 0;
        // The age is counted from the start of the run for videos published earlier. With a start
        // at 1000, an end at 1600 and a video published at 400, it is 600 s, not 1200 s.
        const std::int64_t sinceOut =
            record.endWall - std::max(video.publishedAt, record.startWall);
        // A firstSeenable of 0 means that no read could have shown the video; -1 then keeps it out
        // of the "shown by the site" branch, which asks for a value of at least 0.
        const std::int64_t sinceSeenable =
            video.firstSeenable ? record.endWall - video.firstSeenable : -1;
        std::string state;
        std::string why;
        if (count == 1) {
            ++saved;
            state = "saved";
        } else if (count > 1) {
            ++twice;
            state = "saved twice";
            why = std::to_string(count) + " files";
        } else if (record.failureLines.count(video.id)) {
            ++failed;
            state = "failed";
            why = record.failureLines.at(video.id);
        } else if (queued && sinceOut <= record.graceSeconds) {
            // Being queued excuses a video only within the grace time, measured from when it came
            // out and not from when it was queued. With a grace of 120 s, a queued video out for
            // 121 s falls through to LOST.
            ++waiting;
            state = "still waiting";
            why = "queued, out " + std::to_string(sinceOut) + " s before the end";
        } else if (!queued && video.firstSeenable == 0 && sinceOut <= record.dueSeconds) {
            // Applies only to videos that no read could have shown. With a due time of 600 s, such
            // a video is not yet due after 300 s and LOST after 700 s.
            ++notDue;
            state = "not yet due";
            why = "no read of its page since it was out, " + std::to_string(sinceOut) +
                  " s before the end";
        } else if (!queued && sinceSeenable >= 0 && sinceSeenable <= record.graceSeconds) {
            ++waiting;
            state = "still waiting";
            why = "shown by the site " + std::to_string(sinceSeenable) +
                  " s before the end, not queued yet";
        } else {
            ++lost;
            state = "LOST";
            // The reasons mirror the excuses above that ran out: queued for longer than the grace
            // allows, unread for longer than the due time, or shown but not queued within the
            // grace.
            if (queued) {
                why = "queued, never saved, no failure said; out " + std::to_string(sinceOut) +
                      " s before the end";
            } else if (video.firstSeenable == 0) {
                why = "never read since it was out, " + std::to_string(sinceOut) +
                      " s before the end (more than a compressed day)";
            } else {
                why = "shown by the site " + std::to_string(sinceSeenable) +
                      " s before the end, never queued";
            }
        }
        if (state != "saved") {
            verdict.details.push_back(state + ": " + video.id + " " + video.title + " (" +
                                      video.source + ") " + why);
            // The std::string around the separator is needed: two plain literals cannot be joined
            // with +. The same pattern builds the other JSON lists below.
            videosJson += std::string(videosJson.empty() ? "" : ",") +
                          "{\"id\":" + JsonText(video.id) + ",\"title\":" + JsonText(video.title) +
                          ",\"source\":" + JsonText(video.source) +
                          ",\"state\":" + JsonText(state) + ",\"why\":" + JsonText(why) + "}";
        }
    }
    // Every video takes exactly one branch, so these counts and `twice`, which has its own goal
    // below, add up to the size of the ledger.
    const std::string accounting =
        std::to_string(record.ledger.size()) + " published: " + std::to_string(saved) + " saved, " +
        std::to_string(failed) + " failed with a reason, " + std::to_string(waiting) +
        " still waiting, " + std::to_string(notDue) + " not yet due, " + std::to_string(lost) +
        " lost";
    add("0 videos lost", lost == 0, accounting);
    add("0 saved twice", twice == 0, std::to_string(twice) + " saved twice");
    // The total here is files found, not videos, so a video saved twice adds two to it.
    add("0 saved with wrong bytes", wrongBytes == 0,
        std::to_string(wrongBytes) + " of " + std::to_string(record.saved.size()) + " files");
    add("0 rows stuck in 下载中", record.stuckChecks == 0,
        record.stuckChecks == 0 ? "none at the end" : record.stuckDetail);
    // An empty stopStatus means the program did not end in time, and it fails the goal just as a
    // non-zero exit status does.
    add("clean stop on SIGTERM", record.stopStatus && *record.stopStatus == 0,
        record.stopStatus ? "exit " + std::to_string(*record.stopStatus) + " after " +
                                Format("%.1f s", record.stopSeconds)
                          : "did not end by itself in time");
    add("no temporary or lock file left", record.leftoversAfterStop.empty(),
        std::to_string(record.leftoversAfterStop.size()) + " left");
    // The goal above has already failed if this list has any entry; the loop only explains the
    // entries, and a part file found beside a lock does not soften the result.
    for (const std::string& left : record.leftoversAfterStop) {
        std::string line = "left after the stop: " + left;
        if (left.ends_with(".lock")) {
            std::error_code error;
            // Swaps the five characters of ".lock" for ".part", so "a.mp4.lock" leads to
            // "a.mp4.part". The error_code overload keeps a file system error from throwing out of
            // the verdict; it simply reads as no part file.
            const std::string part = left.substr(0, left.size() - 5) + ".part";
            if (std::filesystem::exists(part, error)) {
                line += " (beside " + std::filesystem::path(part).filename().string() +
                        ", kept for the resume)";
            }
        }
        verdict.details.push_back(line);
    }
    add("no orphaned process after the stop", record.orphansAfterStop.empty(),
        record.orphansAfterStop.empty() ? "none" : record.orphanDetail);
    // One check that saw two browsers fails the goal, however many others saw one.
    add("at most one browser alive", record.checksWithTwoBrowsers == 0,
        "most seen " + std::to_string(record.maxBrowsersSeen) + "; " +
            std::to_string(record.checksWithTwoBrowsers) + " of " +
            std::to_string(record.browserChecks) + " checks saw more than one");
    add("the program never ended by itself", record.programDeaths == 0,
        std::to_string(record.programDeaths) + " ends not caused by the soak");

    // Growth: after the first 10 minutes, or over the second half of a short run. A program
    // started again after a kill climbs to its working size first, like the first start:
    // its own first minutes are left out too.
    const double from = record.minutes >= 20 ? 10 : record.minutes / 2;
    std::map<pid_t, double> startedAt;
    for (const Sample& sample : record.samples) {
        // try_emplace keeps the first minute seen for a pid, so the samples have to be in order of
        // time.
        startedAt.try_emplace(sample.pid, sample.minute);
    }
    std::vector<const Sample*> window;
    for (const Sample& sample : record.samples) {
        // The first start is exempt because `from` already leaves out its climb. A later start
        // first sampled at minute 30 counts from minute 35. front() is read only inside the loop,
        // so there is at least one sample.
        const bool warm = sample.pid == record.samples.front().pid ||
                          sample.minute - startedAt[sample.pid] >= kRestartWarmUpMinutes;
        if (sample.minute >= from && sample.program.alive && warm) {
            // The window holds pointers into record.samples, which must not change while they are
            // in use.
            window.push_back(&sample);
        }
    }
    const std::optional<double> slope = PooledSlope(window);
    // No slope means a failed goal, not a passed one; a falling RSS passes.
    add("RSS growth under 5 MB/hour", slope && *slope < kRssGoalMbPerHour,
        slope
            ? Format("%+.1f MB/hour", *slope) + " (least squares from minute " +
                  Format("%.0f", from) + ", within each program start, a start after a kill from " +
                  Format("%.0f", kRestartWarmUpMinutes) + " minutes on)"
            : "too few samples");
    if (window.size() >= 2) {
        // Only the two ends of the window are compared, and they may belong to different program
        // starts.
        const Sample& first = *window.front();
        const Sample& last = *window.back();
        const int fdGrowth = last.program.descriptors - first.program.descriptors;
        const int threadGrowth = last.program.threads - first.program.threads;
        // A tenth of the starting figure is allowed, but never less than 8, so that small counts
        // may still wobble: 50 descriptors may grow by 8, 200 by 20. Threads follow the same rule
        // with a floor of 4.
        add("descriptors flat", fdGrowth <= std::max(8, first.program.descriptors / 10),
            std::to_string(first.program.descriptors) + " at minute " +
                Format("%.0f", first.minute) + ", " + std::to_string(last.program.descriptors) +
                " at minute " + Format("%.0f", last.minute));
        add("threads flat", threadGrowth <= std::max(4, first.program.threads / 10),
            std::to_string(first.program.threads) + " → " + std::to_string(last.program.threads));
    } else {
        add("descriptors flat", false, "too few samples");
        add("threads flat", false, "too few samples");
    }

    // The resume after each kill: bytes fetched beyond one copy of each video in flight.
    double worstSeconds = 0;
    int judged = 0;
    std::string killsJson;
    for (const ProgramKill& kill : record.kills) {
        std::string filesJson;
        for (const InFlightAtKill& file : kill.inFlight) {
            const auto end = record.mediaAtEnd.find(file.id);
            const bool complete = savedCount.count(file.id) > 0;
            const std::int64_t served = end == record.mediaAtEnd.end() ? 0 : end->second.bodyBytes;
            // Served bytes cover the whole run, so what goes beyond one video's size was fetched
            // more than once. This relies on every video having the same size, videoBytes. For a
            // video with no media entry the figure is negative.
            const std::int64_t excess = served - record.videoBytes;
            // At least 1, so that a kill which found no open body does not lead to a division by
            // zero.
            const int connections = std::max(1, file.openBodiesAtKill);
            // The excess is shared among the connections that were open at the kill. With
            // 3,000,000 bytes too many, a rate of 1,000,000 bytes per second and 4 connections,
            // this is 0.75 s each. Without a rate there is no time to work out, and 0 is used.
            const double seconds = record.mediaRate > 0
                                       ? static_cast<double>(excess) /
                                             static_cast<double>(record.mediaRate) / connections
                                       : 0;
            const bool dropped = record.droppedIds.count(file.id) > 0;
            std::string line = "kill at minute " + Format("%.1f", kill.minute) + ": " + file.id +
                               " served " + std::to_string(file.servedBeforeKill) +
                               " before, part " + std::to_string(file.partBytesAtKill) + ", " +
                               std::to_string(connections) + " connection(s)";
            if (complete) {
                line += ", fetched again beyond one copy " + std::to_string(excess) +
                        " bytes = " + Format("%.2f s", seconds) + " per connection";
                // A dropped connection causes refetching of its own, which cannot be told apart
                // from the kill's share in the byte count, so the video is listed but left out of
                // the worst figure.
                if (dropped) {
                    line += " (a media drop also cut it: not judged)";
                } else {
                    ++judged;
                    // Starts from 0, so a negative excess never shows up as the worst. A video in
                    // flight at two kills is judged at each, both times with its total excess for
                    // the run.
                    worstSeconds = std::max(worstSeconds, seconds);
                }
            } else {
                line += ", not saved by the end: not judged";
            }
            verdict.details.push_back(line);
            filesJson += std::string(filesJson.empty() ? "" : ",") +
                         "{\"id\":" + JsonText(file.id) +
                         ",\"served_before\":" + std::to_string(file.servedBeforeKill) +
                         ",\"part_bytes\":" + std::to_string(file.partBytesAtKill) +
                         ",\"connections\":" + std::to_string(connections) +
                         ",\"complete\":" + (complete ? "true" : "false") +
                         ",\"excess_bytes\":" + std::to_string(excess) +
                         ",\"excess_seconds_per_connection\":" + Format("%.3f", seconds) +
                         ",\"also_dropped\":" + (dropped ? "true" : "false") + "}";
        }
        killsJson += std::string(killsJson.empty() ? "" : ",") +
                     "{\"minute\":" + Format("%.2f", kill.minute) + ",\"in_flight\":[" + filesJson +
                     "]}";
    }
    // With no kill, or with no resumed video that could be judged, worstSeconds is still 0 and the
    // goal passes; the figure tells these cases apart.
    add("resume refetch ≤ 1 s per connection", worstSeconds <= kResumeGoalSeconds,
        record.kills.empty()
            ? "no program kill"
            : Format("worst %.2f s", worstSeconds) + " over " + std::to_string(judged) +
                  " resumed videos, " + std::to_string(record.kills.size()) + " kills");
    if (!record.diskFaultNote.empty()) {
        verdict.details.push_back("full disk: " + record.diskFaultNote);
    }

    // Every goal has to be added before this point, since both the overall flag and the goal list
    // are written from here on.
    json += "\"minutes\":" + Format("%.2f", record.minutes) +
            ",\"pass\":" + (verdict.AllPass() ? "true" : "false") + ",\"goals\":[";
    for (std::size_t i = 0; i < verdict.goals.size(); ++i) {
        const Goal& goal = verdict.goals[i];
        json += std::string(i ? "," : "") + "{\"name\":" + JsonText(goal.name) +
                ",\"pass\":" + (goal.pass ? "true" : "false") +
                ",\"figure\":" + JsonText(goal.figure) + "}";
    }
    json += "],\"counts\":{\"published\":" + std::to_string(record.ledger.size()) +
            ",\"saved\":" + std::to_string(saved) + ",\"saved_twice\":" + std::to_string(twice) +
            ",\"failed\":" + std::to_string(failed) + ",\"waiting\":" + std::to_string(waiting) +
            ",\"not_yet_due\":" + std::to_string(notDue) + ",\"lost\":" + std::to_string(lost) +
            ",\"wrong_bytes\":" + std::to_string(wrongBytes) + "}";
    // A missing slope is written as a bare null, which readers of the JSON must tell apart from a
    // slope of 0.
    json += ",\"rss_slope_mb_per_hour\":" + (slope ? Format("%.3f", *slope) : "null");
    json += ",\"rules_text\":" + JsonText(verdict.rules);
    json += ",\"rules\":{\"grace_seconds\":" + std::to_string(record.graceSeconds) +
            ",\"drain_seconds\":" + std::to_string(record.drainSeconds) +
            ",\"due_seconds\":" + std::to_string(record.dueSeconds) + "}";
    json += ",\"videos_not_saved\":[" + videosJson + "],\"kills\":[" + killsJson + "]";
    json += ",\"events\":[";
    for (std::size_t i = 0; i < record.events.size(); ++i) {
        json += std::string(i ? "," : "") +
                "{\"minute\":" + Format("%.2f", record.events[i].minute) +
                ",\"what\":" + JsonText(record.events[i].what) + "}";
    }
    json += "],\"samples\":[";
    for (std::size_t i = 0; i < record.samples.size(); ++i) {
        const Sample& s = record.samples[i];
        json += std::string(i ? "," : "") + "{\"minute\":" + Format("%.2f", s.minute) +
                ",\"pid\":" + std::to_string(s.pid) +
                ",\"rss_kib\":" + std::to_string(s.program.rssKiB) +
                ",\"fds\":" + std::to_string(s.program.descriptors) +
                ",\"threads\":" + std::to_string(s.program.threads) +
                ",\"browsers\":" + std::to_string(s.browsers.mains.size()) +
                ",\"chromium_processes\":" + std::to_string(s.browsers.processes) +
                ",\"chromium_rss_kib\":" + std::to_string(s.browsers.rssKiB) +
                ",\"downloaders\":" + std::to_string(s.downloaders) +
                ",\"task_files\":" + std::to_string(s.folders.taskFiles) +
                ",\"part_files\":" + std::to_string(s.folders.partFiles) +
                ",\"temp_files\":" + std::to_string(s.folders.tempFiles + s.folders.lockFiles) +
                ",\"saved\":" + std::to_string(s.folders.savedVideos) +
                ",\"published\":" + std::to_string(s.published) + "}";
    }
    // Written after the last detail has been added; all of them go in here, while PrintVerdict
    // shows only the first ones.
    json += "],\"details\":[";
    for (std::size_t i = 0; i < verdict.details.size(); ++i) {
        json += std::string(i ? "," : "") + JsonText(verdict.details[i]);
    }
    json += "]}\n";
    verdict.json = std::move(json);
    return verdict;
}

// Shows the goals, the rules and a limited number of detail lines, with the overall result as the
// last line.
void PrintVerdict(const Verdict& verdict) {
    std::printf("\n%-40s %-5s %s\n", "goal", "", "figure");
    for (const Goal& goal : verdict.goals) {
        std::printf("%-40s %-5s %s\n", goal.name.c_str(), goal.pass ? "PASS" : "FAIL",
                    goal.figure.c_str());
    }
    std::printf("\n");
    std::printf("rules: %s\n\n", verdict.rules.c_str());
    constexpr std::size_t kShown = 60;
    for (std::size_t i = 0; i < verdict.details.size() && i < kShown; ++i) {
        std::printf("  %s\n", verdict.details[i].c_str());
    }
    // With 75 details, 60 are printed and this line says that 15 more are in the JSON.
    if (verdict.details.size() > kShown) {
        std::printf("  ... %zu more lines in the JSON\n", verdict.details.size() - kShown);
    }
    std::printf("\nverdict: %s\n", verdict.AllPass() ? "PASS" : "FAIL");
    // Output to a pipe or file is buffered, so without the flush the verdict could appear late, or
    // not at all if the process were killed afterwards.
    std::fflush(stdout);
}

}  // namespace corvane::soak
