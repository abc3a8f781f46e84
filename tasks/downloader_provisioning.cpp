#include "tasks/downloader_provisioning.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>

#include "form/control_names.h"
#include "form/folders.h"
#include "form/pumped_delay.h"
#include "net/multipart_downloader.h"
#include "tasks/downloader_location.h"
#include "util/digest.h"
#include "util/stop_state.h"

namespace corvane::tasks {

namespace {

constexpr std::string_view kSourcePath = "/tarvel/bin/youtube.exe";
constexpr form::ControlName kStatusLabel = "标签_发布百家";
constexpr form::ControlName kProgressLabel = "标签_组件更新";
constexpr int kParts = 3;
// How often the progress caption changes while the component downloads.
constexpr std::chrono::milliseconds kProgressInterval{100};

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           LowerAscii(std::string(text.substr(0, prefix.size()))) == prefix;
}

}  // namespace

struct DownloaderProvisioning::Transfer {
    std::atomic<bool> running{false};
    // The latest progress, left here by the transfer's threads: they report while holding
    // the download job's lock, so they never reach into the window themselves.
    std::atomic<std::int64_t> total{0};
    std::atomic<std::int64_t> received{0};
    // Orders the progress caption before the final one.
    std::mutex caption;
};

std::string ComponentSourceUrl(std::string_view componentServer) {
    std::string base(componentServer);
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    if (!StartsWithIgnoringCase(base, "http://") && !StartsWithIgnoringCase(base, "https://")) {
        base.insert(0, "http://");
    }
    return base + std::string(kSourcePath);
}

std::string ProgressCaption(std::int64_t total, std::int64_t received) {
    const double percent =
        total > 0 ? static_cast<double>(received) / static_cast<double>(total) * 100.0 : 0.0;
    char digits[64];
    // The shortest text that reads back as the same number: the fraction without rounding.
    const auto written = std::to_chars(digits, digits + sizeof digits, percent);
    return "组件更新进度:" + std::string(digits, written.ptr) + "%";
}

DownloaderProvisioning::DownloaderProvisioning(form::AppContext& context)
    : context_(context), transfer_(std::make_shared<Transfer>()) {}

bool DownloaderProvisioning::TransferRunning() const {
    return transfer_->running.load();
}

void DownloaderProvisioning::Run() {
    form::FormModel& form = context_.Form();
    form.SetSelection(form::controls::kFeedCategoryBox, 0);
    const std::filesystem::path target = context_.RunPath("bin/youtube.exe");
    std::error_code error;
    // An installed copy's downloader counts as present: the package manager keeps it current.
    if (std::filesystem::exists(DownloaderPath(context_.RunFolder()), error)) {
        return;
    }
    const form::AppConfig& config = context_.Config();
    if (config.hosts.componentServer.empty()) {
        context_.AppendLog("未配置组件服务器（ComponentServer），无法获取 bin/youtube.exe");
        return;
    }
    // One transfer at a time: a second click while one runs would race it for the file.
    if (transfer_->running.exchange(true)) {
        return;
    }
    form::EnsureFolderPath(target.parent_path());
    form.SetText(kStatusLabel, "下载组件缺失，正在更新。");
    const std::string expected = LowerAscii(config.downloaderSha256);
    if (expected.empty()) {
        form.SetText(kProgressLabel, "未配置组件校验值（[downloader] Sha256），不下载组件。");
        transfer_->running = false;
        return;
    }
    std::filesystem::path temporary = target;
    temporary += ".download";
    std::filesystem::remove(temporary, error);

    // The callbacks run on the transfer's threads, possibly after this routine returned;
    // they hold what they need themselves. The window lives as long as the process.
    form::AppContext& context = context_;
    std::shared_ptr<Transfer> transfer = transfer_;
    const auto finish = [&context, transfer, temporary, target, expected](
                            int state, std::int64_t total, std::int64_t received) {
        form::FormModel& labels = context.Form();
        std::lock_guard lock(transfer->caption);
        if (state == 0) {
            // The whole of it, whether or not a paced caption showed the last stretch.
            labels.SetText(kProgressLabel, ProgressCaption(total, received));
        }
        std::error_code ignored;
        const std::optional<std::string> digest =
            state == 0 ? util::Sha256HexOfFile(temporary) : std::nullopt;
        if (state != 0) {
            std::filesystem::remove(temporary, ignored);
            labels.SetText(kProgressLabel, "组件下载失败，已删除未完成的文件。");
        } else if (digest != expected) {
            std::filesystem::remove(temporary, ignored);
            labels.SetText(kProgressLabel, "组件校验失败（SHA-256 不符），已删除下载的文件。");
        } else {
            std::error_code failed;
            std::filesystem::permissions(
                temporary,
                std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec,
                failed);
            if (!failed) {
                std::filesystem::rename(temporary, target, failed);
            }
            if (failed) {
                std::filesystem::remove(temporary, ignored);
            }
            labels.SetText(kProgressLabel, failed ? "组件安装失败：" + failed.message()
                                                  : std::string("组件下载完成。"));
        }
        transfer->running = false;
    };
    int job = -1;
    try {
        job = net::MultipartDownloader().StartDownload(
            ComponentSourceUrl(config.hosts.componentServer), temporary, kParts,
            [transfer, finish](int, int state, std::int64_t total, std::int64_t received) {
                if (state == 1) {
                    transfer->total.store(total);
                    transfer->received.store(received);
                } else {
                    finish(state, total, received);
                }
            });
    } catch (const util::WorkerStopped&) {
        // Stopped before the transfer began: the next run may try again.
        std::filesystem::remove(temporary, error);
        transfer_->running = false;
        throw;
    }
    if (job < 0) {
        finish(-1, 0, 0);
        return;
    }
    // The progress reaches the window from this thread. A stop leaves the transfer to end
    // by itself, as it always has; its final caption still comes.
    while (transfer->running.load()) {
        form::PumpedDelay(kProgressInterval);
        std::lock_guard lock(transfer->caption);
        if (transfer->running.load() && transfer->received.load() > 0) {
            form.SetText(kProgressLabel,
                         ProgressCaption(transfer->total.load(), transfer->received.load()));
        }
    }
}

}  // namespace corvane::tasks
