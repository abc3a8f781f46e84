#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/child_run.h"
#include "tests/support/throttled_server.h"

// The two downloads the download benches time, each client in a child process against
// other clients of the same file:
//  1. every connection capped at a rate C: the client under test against the physical
//     limit 3C, aria2c -x3 -s3 -k1M and curl -o (one stream);
//  2. no cap: the client against curl -o, wall time and peak resident memory, and against
//     curl -o followed by sync -d, for clients that put their data on the disk.
namespace corvane::bench {

using test_support::ThrottledServer;

inline constexpr std::int64_t kMiB = 1048576;

struct DownloadOptions {
    int rounds = 3;
    double rateMiB = 20;
    std::int64_t throttledMiB = 200;
    std::int64_t throttledExtraBytes = 0;  // added to the throttled file: sizes off the MiB
    std::int64_t openMiB = 512;            // 0: no uncapped download
};

// Takes the option `name` with its `value` when it is one of --rounds, --rate-mib,
// --throttled-mib, --throttled-extra-bytes and --open-mib; false for any other name.
bool ReadDownloadOption(std::string_view name, const std::string& value, DownloadOptions& options);

// The program under test.
struct ClientUnderTest {
    const char* row;   // its row in the tables
    const char* name;  // its name in the ratios
    // Its command line for fetching `url` into `target`; it runs in the target's folder.
    std::function<std::vector<std::string>(const std::string& url,
                                           const std::filesystem::path& target)>
        argv;
};

// A fresh folder "/tmp/<prefix>-XXXXXX" for one run of a bench, with the server's folder
// "served" in it; removed with everything in it when the object goes away.
class DownloadFolder {
public:
    explicit DownloadFolder(std::string_view prefix);
    ~DownloadFolder();
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;

    bool Ok() const { return !dir_.empty(); }
    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path Served() const { return dir_ / "served"; }

private:
    std::filesystem::path dir_;
};

// Runs downloads 1 and 2 over `server`, which serves `folder`.Served(): the files are made
// there and removed again, every copy goes to `folder`.Dir()/got.bin and is checked. Prints
// the tables and returns how many runs failed; the server is left without a cap.
int CompareDownloads(ThrottledServer& server, const DownloadFolder& folder,
                     const DownloadOptions& options, const ClientUnderTest& client);

// The middle of `values` (the upper one of an even count); `values` is not empty.
double Median(std::vector<double> values);

// A bench's exit status after `failures` failed runs, which it reports when there were any.
int ExitStatus(int failures);

}  // namespace corvane::bench
