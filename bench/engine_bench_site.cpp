/*
 * Builds a throwaway loopback site for benches of the download engine: generated media files in a
 * temporary folder, a rate-limited server for them, and an HTTP server that answers article
 * lookups and cover requests. Open makes the folder, the files and the routes first and starts the
 * two servers last, so no request meets a half-built site. An article lookup leads back to the
 * media server, because its answer carries the Base64 form of a media address built from the
 * requested id. VideoId ties the parts together: the same number names the served file, the
 * article and the cover.
 */
#include "bench/engine_bench_site.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#include <httplib.h>
#include <stdlib.h>

#include "util/base64.h"

namespace corvane::bench {
namespace {

// Bytes that neither compress nor repeat, so no layer on the way can shortcut them.
void MakeFile(const std::filesystem::path& path, std::int64_t size, std::uint64_t seed) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A xorshift state of zero would stay zero, so the + 1 lets seed 0 start from 1. The
    // multiplication spreads neighbouring seeds apart, giving consecutive videos different
    // contents.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), size);
}

// bin/youtube.exe of this build: the benches live in <build>/bench.
std::filesystem::path Downloader() {
    // Resolved from the running executable, so the bench can be started from any working
    // directory.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
           "youtube.exe";
}

}  // namespace

std::string VideoId(int i) {
    return std::to_string(6900000000000000000ULL + static_cast<unsigned long long>(i));
}

std::unique_ptr<EngineBenchSite> EngineBenchSite::Open(const Setup& setup) {
    std::string pattern = "/tmp/corvane-" + setup.name + "-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return nullptr;
    }
    // From here the site owns the folder, and an early return removes it through the destructor.
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<EngineBenchSite> site(new EngineBenchSite(pattern));
    const std::filesystem::path served = site->folder_ / "served";
    std::filesystem::create_directories(served);
    for (int i = 0; i < setup.videos; ++i) {
        MakeFile(served / (VideoId(i) + ".mp4"), setup.bytes, static_cast<std::uint64_t>(i));
    }
    site->media_ = std::make_unique<test_support::ThrottledServer>(served, setup.bytesPerSecond);
    const test_support::ThrottledServer& media = *site->media_;
    httplib::Server& routes = site->api_.Routes();
    routes.Get("/video/app/article/information/v23/", [&media](const httplib::Request& request,
                                                               httplib::Response& response) {
        const std::string address = media.Url(request.get_param_value("group_id") + ".mp4");
        // video_play_info is a string that itself holds JSON, hence the two levels of escaping.
        // Base64 text has no quotes or backslashes, so it can be spliced in as it is.
        response.set_content(
            "{\"data\":{\"video_play_info\":\"{\\\"video_list\\\":{"
            "\\\"video_1\\\":{\\\"main_url\\\":\\\"" +
                util::EncodeBase64(address) + "\\\"}}}\"}}",
            "application/json");
    });
    routes.Get(R"(/img/(.*))", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(5000, 'j'), "image/jpeg");
    });
    // A hundred workers may ask at once, each holding its connection open afterwards: the
    // library's few default threads would queue most of them behind keep-alive waits.
    routes.new_task_queue = [] { return new httplib::ThreadPool(256); };
    if (!site->media_->Start() || !site->api_.Start()) {
        std::fprintf(stderr, "the local servers did not start\n");
        return nullptr;
    }
    return site;
}

EngineBenchSite::EngineBenchSite(std::filesystem::path folder) : folder_(std::move(folder)) {}

EngineBenchSite::~EngineBenchSite() {
    // The servers go before their folder does.
    api_.Stop();
    // The article route holds a reference to this server, so it may go only after the API has
    // stopped.
    media_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string EngineBenchSite::ApiHost() const {
    return "127.0.0.1:" + std::to_string(api_.Port());
}

form::AppConfig EngineBenchSite::Config() const {
    form::AppConfig config;
    config.hosts.articleApiHost = ApiHost();
    config.secrets.ttreqToken = kApiToken;
    return config;
}

std::string EngineBenchSite::Cover(int i) const {
    return api_.BaseUrl() + "/img/" + VideoId(i) + ".webp";
}

std::string EngineBenchSite::MediaUrl(int i) const {
    return media_->Url(VideoId(i) + ".mp4");
}

std::filesystem::path EngineBenchSite::FreshRun(const std::string& name) const {
    const std::filesystem::path run = folder_ / name;
    // Leftovers of an earlier run with this name are dropped. The name must be neither empty nor
    // "served", or this would delete the media files.
    std::filesystem::remove_all(run);
    std::filesystem::create_directories(run / "bin");
    std::filesystem::create_directories(run / "down");
    // Throws when the downloader has not been built, so that target has to be built before the
    // bench runs.
    std::filesystem::copy_file(Downloader(), run / "bin" / "youtube.exe");
    return run;
}

}  // namespace corvane::bench
