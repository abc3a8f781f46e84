#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::form {

// Deployment settings from data/config.ini: where the outside services live, the
// secrets they need and the device identity of the app feed. Read once at start.
struct AppConfig {
    struct Hosts {
        std::string siteHost = "www.ixigua.com";
        std::string siteDomain = "ixigua.com";
        std::string haokanHost = "haokan.baidu.com";
        std::string tencentHost = "v.qq.com";
        std::string articleApiHost;
        std::string feedApiHost;
        std::string dedupHost;
        std::string componentServer;
        std::string quoteUrl;
    } hosts;
    struct Secrets {
        std::string signingSalt;
        std::string ttreqToken;
    } secrets;
    struct Device {
        std::string iid;
        std::string deviceId;
        std::string uuid;
        std::string openudid;
        std::string rticket;
        std::string cdid;
    } device;
    struct Browser {
        std::string executable = "/usr/bin/chromium";
        std::vector<std::string> extraArgs;
    } browser;
    struct Monitor {
        // The length of a day, in seconds, that the author monitor's rate estimate and its
        // floor of one visit a day reckon with: a real day, unless a stand-in site runs
        // time faster.
        long long daySeconds = 86400;
    } monitor;
    std::filesystem::path caBundle;
    std::string downloaderSha256;
};

// The configured values that no log line may carry: every secret of `config`. A new
// secret belongs here as well as in AppConfig::Secrets.
std::vector<std::string> ConfigSecrets(const AppConfig& config);

struct ConfigLoadResult {
    AppConfig config;
    // Empty when the file was read (or created) and saved as needed; else what went wrong.
    // The defaults stand in for whatever could not be read.
    std::string problem;
};

// Reads `file`; a missing file is created with commented defaults. Device parameters left
// empty are generated once in their fixed forms and written back, so the app keeps one
// identity across runs.
ConfigLoadResult LoadOrCreateConfig(const std::filesystem::path& file);

}  // namespace corvane::form
