#include "bench/download_comparison.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <stdlib.h>

namespace corvane::bench {

namespace {

struct Client {
    const char* name;
    std::vector<std::string> argv;
};

// Fills the file with pseudo-random words from a xorshift generator, written in blocks of 1 MiB.
// The start value is fixed, so equal sizes give equal files, and it must not be 0, since shifting
// and xoring 0 yields only 0. The last block is cut to fit: for 3 MiB + 589 bytes the fourth write
// is 589 bytes long.
void MakeFile(const std::filesystem::path& path, std::int64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(kMiB / 8);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::int64_t written = 0; written < size; written += kMiB) {
        for (std::uint64_t& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(kMiB, size - written)));
    }
}

// A missing file counts as different: if one size fails the sizes differ, and if both fail error
// is set. The last read comes up short and ends the loop, but the bytes it did get are still
// compared through gcount.
bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::file_size(a, error) != std::filesystem::file_size(b, error) || error) {
        return false;
    }
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> x(kMiB);
    std::vector<char> y(kMiB);
    while (first && second) {
        first.read(x.data(), kMiB);
        second.read(y.data(), kMiB);
        if (first.gcount() != second.gcount() ||
            std::memcmp(x.data(), y.data(), static_cast<size_t>(first.gcount())) != 0) {
            return false;
        }
    }
    return true;
}

// Runs each client `rounds` times in `dir`, interleaved so that a busy spell of the machine
// hits all of them alike, checks every copy, and prints the median wall time and the
// largest peak memory. The results hold those two, and whether every run was good.
std::vector<RunResult> Compare(const std::filesystem::path& source,
                               const std::filesystem::path& dir, std::int64_t bytes,
                               const std::vector<Client>& clients, int rounds, int& failures) {
    const auto target = dir / "got.bin";
    std::vector<RunResult> summary(clients.size());
    std::vector<std::vector<double>> times(clients.size());
    std::vector<std::vector<double>> cpuTimes(clients.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < clients.size(); ++i) {
            const RunResult result = Run(clients[i].argv, dir);
            const bool ok = result.ok && SameContent(source, target);
            failures += ok ? 0 : 1;
            // Without this a client that wrote nothing could be credited with the copy of the one
            // before it.
            std::filesystem::remove(target);
            times[i].push_back(result.seconds);
            cpuTimes[i].push_back(result.cpuSeconds);
            // ok starts out false in a RunResult, so the first round sets it and later rounds can
            // only clear it.
            summary[i].ok = round == 0 ? ok : summary[i].ok && ok;
            summary[i].maxRssKiB = std::max(summary[i].maxRssKiB, result.maxRssKiB);
        }
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        summary[i].seconds = Median(times[i]);
        summary[i].cpuSeconds = Median(cpuTimes[i]);
        std::printf("  %-34s %7.3f s  %8.1f MiB/s  CPU %6.3f s  max RSS %7.1f MiB  %s\n",
                    clients[i].name, summary[i].seconds,
                    static_cast<double>(bytes) / kMiB / summary[i].seconds, summary[i].cpuSeconds,
                    summary[i].maxRssKiB / 1024.0, summary[i].ok ? "ok" : "FAILED");
    }
    return summary;
}

// With -f an HTTP error gives a non-zero exit status, so the run counts as failed instead of
// storing the error page as a good download.
std::vector<std::string> Curl(const std::string& url, const std::filesystem::path& target) {
    return {"curl", "-s", "-S", "-f", "--noproxy", "*", "-o", target.string(), url};
}

// curl -o, then the file's data put on the disk: the same work as a client that makes its
// file durable before it reports it complete.
std::vector<std::string> CurlSynced(const std::string& url, const std::filesystem::path& target) {
    // Each word is put in single quotes so that the shell leaves the * of --noproxy alone; no word
    // may contain a single quote itself. The && keeps curl's failure as the status of the whole
    // command.
    std::string line;
    for (const std::string& word : Curl(url, target)) {
        line += "'" + word + "' ";
    }
    return {"sh", "-c", line + "&& sync -d '" + target.string() + "'"};
}

}  // namespace

// Text that is not a number reads as 0. Rounds are raised to at least 1, because Median needs a
// value: "--rounds 0" runs once.
bool ReadDownloadOption(std::string_view name, const std::string& value, DownloadOptions& options) {
    if (name == "--rate-mib") {
        options.rateMiB = std::atof(value.c_str());
    } else if (name == "--throttled-mib") {
        options.throttledMiB = std::atoll(value.c_str());
    } else if (name == "--throttled-extra-bytes") {
        options.throttledExtraBytes = std::atoll(value.c_str());
    } else if (name == "--open-mib") {
        options.openMiB = std::atoll(value.c_str());
    } else if (name == "--rounds") {
        options.rounds = std::max(1, std::atoi(value.c_str()));
    } else {
        return false;
    }
    return true;
}

// mkdtemp replaces the X's in place, so pattern must be writable. dir_ is set only after it
// succeeds; until then Ok() is false and the destructor removes nothing.
DownloadFolder::DownloadFolder(std::string_view prefix) {
    std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return;
    }
    dir_ = pattern;
    std::filesystem::create_directory(Served());
}

DownloadFolder::~DownloadFolder() {
    if (Ok()) {
        // The overload with an error code does not throw on file system errors, which a destructor
        // must not let out.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

int CompareDownloads(ThrottledServer& server, const DownloadFolder& folder,
                     const DownloadOptions& options, const ClientUnderTest& client) {
    const std::filesystem::path& dir = folder.Dir();
    const std::filesystem::path served = folder.Served();
    const auto target = dir / "got.bin";
    int failures = 0;

    // 1. Every connection capped at C.
    const std::int64_t rate = static_cast<std::int64_t>(options.rateMiB * kMiB);
    server.SetRate(rate);
    const std::int64_t throttledBytes = options.throttledMiB * kMiB + options.throttledExtraBytes;
    MakeFile(served / "throttled.bin", throttledBytes);
    std::printf(
        "Per-connection cap C = %.2f MiB/s, %lld MiB + %lld bytes file, median of %d runs; "
        "physical limit for 3 streams 3C = %.2f MiB/s\n",
        options.rateMiB, static_cast<long long>(options.throttledMiB),
        static_cast<long long>(options.throttledExtraBytes), options.rounds, 3 * options.rateMiB);
    const std::string throttledUrl = server.Url("throttled.bin");
    // The order of this list matters: below, capped[0] is the client under test, capped[1] aria2c
    // and capped[2] curl. aria2c gets folder and file name separately, and -k1M lets it split
    // files of only a few MiB.
    const auto capped = Compare(
        served / "throttled.bin", dir, throttledBytes,
        {{client.row, client.argv(throttledUrl, target)},
         {"aria2c -x3 -s3 -k1M",
          {"aria2c", "-x3", "-s3", "-k1M", "-q", "--allow-overwrite=true",
           "--auto-file-renaming=false", "-d", dir.string(), "-o", "got.bin", throttledUrl}},
         {"curl -o (one stream)", Curl(throttledUrl, target)}},
        options.rounds, failures);
    // The time three streams at full rate need: 200 MiB at 20 MiB/s each take 3.333 s. curl has
    // one stream, so its ratio uses three times that, 10 s; a curl run of 12.5 s would show as
    // 0.800 of C.
    const double ideal = static_cast<double>(throttledBytes) / (3.0 * rate);
    std::printf("  %-34s %7.3f s\n", "physical limit 3C", ideal);
    std::printf("  %s reaches %.3f of 3C (aria2c %.3f of 3C, curl %.3f of C)\n", client.name,
                ideal / capped[0].seconds, ideal / capped[1].seconds,
                ideal * 3 / capped[2].seconds);
    // What the download costs beyond moving its bytes (start, probe, connections, record,
    // final sync) shows on a small file, where the time over 3C is mostly that.
    std::printf("  %s / aria2c wall time: %.3f; over 3C: %.0f ms (aria2c %.0f ms)\n", client.name,
                capped[0].seconds / capped[1].seconds, (capped[0].seconds - ideal) * 1000,
                (capped[1].seconds - ideal) * 1000);
    std::filesystem::remove(served / "throttled.bin");

    // 2. No cap.
    server.SetRate(0);
    // The cap is lifted before this return, so the server is left uncapped even when the second
    // download is left out.
    if (options.openMiB <= 0) {
        return failures;
    }
    const std::int64_t openBytes = options.openMiB * kMiB;
    MakeFile(served / "open.bin", openBytes);
    std::printf("\nNo cap, %lld MiB file, median of %d runs\n",
                static_cast<long long>(options.openMiB), options.rounds);
    const std::string openUrl = server.Url("open.bin");
    // Again read by position: open[1] is plain curl and open[2] curl with its data synced.
    const auto open = Compare(served / "open.bin", dir, openBytes,
                              {{client.row, client.argv(openUrl, target)},
                               {"curl -o", Curl(openUrl, target)},
                               {"curl -o, then sync -d", CurlSynced(openUrl, target)}},
                              options.rounds, failures);
    std::printf(
        "  %s / curl wall time: %.3f (against curl with its data synced: %.3f), CPU "
        "time: %.3f\n",
        client.name, open[0].seconds / open[1].seconds, open[0].seconds / open[2].seconds,
        open[0].cpuSeconds / open[1].cpuSeconds);
    std::filesystem::remove(served / "open.bin");
    return failures;
}

// Needs at least one value. For an even number it takes the upper of the two middle ones: of 4
// sorted values, the third.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int ExitStatus(int failures) {
    if (failures != 0) {
        std::printf("\n%d run(s) FAILED\n", failures);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace corvane::bench
