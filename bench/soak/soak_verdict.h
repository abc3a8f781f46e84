#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/soak/media_host.h"
#include "bench/soak/process_probe.h"
#include "bench/soak/soak_world.h"

// What the soak saw, and what it makes of it: the goals, each PASS or FAIL, as a table and
// as JSON.
namespace corvane::soak {

struct Sample {
    double minute = 0;
    pid_t pid = 0;
    ProcessFigures program;
    BrowserFigures browsers;
    int downloaders = 0;
    FolderFigures folders;
    int rowsDownloading = -1;  // from data/corvane.status; -1 when unread
    int rowsWaiting = -1;
    int rowsDone = -1;
    int rowsFailed = -1;
    int published = 0;
};

// A video being fetched when the program was killed.
struct InFlightAtKill {
    std::string id;
    std::int64_t servedBeforeKill = 0;  // body bytes the host had sent for it by then
    std::int64_t partBytesAtKill = 0;   // its bin/<id>.mp4.part then (-1: none)
    int openBodiesAtKill = 0;           // connections sending it then
};

struct ProgramKill {
    double minute = 0;
    std::vector<InFlightAtKill> inFlight;
};

struct FaultEvent {
    double minute = 0;
    std::string what;
};

struct SavedFile {
    std::string path;
    std::string id;  // empty: its bytes are no published video's
    std::int64_t size = 0;
};

struct SoakRecord {
    double minutes = 0;
    std::int64_t startWall = 0;  // videos out before the start count as out at the start
    std::int64_t endWall = 0;
    std::int64_t videoBytes = 0;
    std::int64_t mediaRate = 0;
    int graceSeconds = 0;
    int drainSeconds = 0;  // nothing was published in the run's last seconds
    // A published video the program has not had the chance to see is excused only this
    // long after its publishing: the monitor's floor of one visit a (compressed) day.
    int dueSeconds = 0;
    std::vector<PublishedVideo> ledger;
    std::vector<SavedFile> saved;
    std::map<std::string, bool> queued;               // by id: a task file or a done marker
    std::map<std::string, std::string> failureLines;  // by id: the log's last word on it
    std::vector<Sample> samples;
    std::vector<ProgramKill> kills;
    std::map<std::string, MediaCounts> mediaAtEnd;
    std::map<std::string, int> droppedIds;  // videos whose body a media drop fault cut
    std::vector<FaultEvent> events;
    int maxBrowsersSeen = 0;
    int browserChecks = 0;
    int checksWithTwoBrowsers = 0;
    int stuckChecks = 0;  // end checks with more 下载中 rows than downloaders
    std::string stuckDetail;
    std::optional<int> stopStatus;
    double stopSeconds = 0;
    std::vector<std::string> leftoversAfterStop;
    std::vector<pid_t> orphansAfterStop;
    std::string orphanDetail;
    std::string diskFaultNote;  // why the full-disk fault did not run, when it did not
    int programDeaths = 0;      // ends the soak did not cause
};

struct Goal {
    std::string name;
    bool pass = false;
    std::string figure;
};

struct Verdict {
    std::vector<Goal> goals;
    std::string rules;                 // how a video not saved is judged, said plainly
    std::vector<std::string> details;  // one line per video not accounted for, and notes
    std::string json;
    bool AllPass() const;
};

Verdict Judge(const SoakRecord& record);
void PrintVerdict(const Verdict& verdict);

}  // namespace corvane::soak
