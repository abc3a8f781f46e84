#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "form/app_config.h"
#include "tests/support/local_http_server.h"
#include "tests/support/throttled_server.h"

// What the benches that run videos through the download engine share: the loopback
// stand-ins for the hosts the engine talks to and the downloader this build made.
namespace corvane::bench {

// The token the benches' program context sends; the stand-in API does not check it.
inline constexpr char kApiToken[] = "1$00112233445566778899aabbccddeeff00112233";

// The article id (and served file name, without .mp4) of the i-th video.
std::string VideoId(int i);

// A temporary folder with `videos` media files of `bytes` each, a media host serving
// them with every connection capped, and an article API and image host that point every
// article id at its file. The folder goes with the site.
class EngineBenchSite {
public:
    struct Setup {
        std::string name;  // the temporary folder is /tmp/corvane-<name>-XXXXXX
        int videos = 0;
        std::int64_t bytes = 0;
        std::int64_t bytesPerSecond = 0;  // the cap of every media connection
    };

    // Null, said on stderr, when the folder could not be made or a server did not start.
    static std::unique_ptr<EngineBenchSite> Open(const Setup& setup);

    ~EngineBenchSite();
    EngineBenchSite(const EngineBenchSite&) = delete;
    EngineBenchSite& operator=(const EngineBenchSite&) = delete;

    // "127.0.0.1:<port>" of the article API, as the program's configuration names it.
    std::string ApiHost() const;
    // The program's configuration with the article API here and kApiToken.
    form::AppConfig Config() const;
    // The cover address of the i-th video on the image host.
    std::string Cover(int i) const;
    // The i-th video's address on the capped media host.
    std::string MediaUrl(int i) const;
    // A fresh program folder `name` inside the site's folder, with the downloader in bin/
    // and an empty save folder down/.
    std::filesystem::path FreshRun(const std::string& name) const;

private:
    explicit EngineBenchSite(std::filesystem::path folder);

    std::filesystem::path folder_;
    std::unique_ptr<test_support::ThrottledServer> media_;
    test_support::LocalHttpServer api_;
};

}  // namespace corvane::bench
