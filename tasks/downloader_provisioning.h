#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "form/app_context.h"

namespace corvane::tasks {

// The address bin/youtube.exe is fetched from: ComponentServer + "/tarvel/bin/youtube.exe",
// where a bare host[:port] is reached over plain http and a full http:// or https://
// base address is taken as it is.
std::string ComponentSourceUrl(std::string_view componentServer);

// ProvisionDownloader: fetches bin/youtube.exe from the component server when it is
// missing and shows the progress in 标签_发布百家 and 标签_组件更新. The file arrives under
// a temporary name and only a copy whose SHA-256 matches the configured digest becomes
// bin/youtube.exe; anything else is deleted again.
class DownloaderProvisioning {
public:
    explicit DownloaderProvisioning(form::AppContext& context);

    // The thread routine: returns once the transfer has started; it goes on by itself.
    void Run();

    // True while a transfer started by Run is going on.
    bool TransferRunning() const;

private:
    struct Transfer;
    form::AppContext& context_;
    // Shared with the transfer's callbacks, which may outlive a run.
    std::shared_ptr<Transfer> transfer_;
};

// "组件更新进度:" followed by the percentage with its fraction and "%".
std::string ProgressCaption(std::int64_t total, std::int64_t received);

}  // namespace corvane::tasks
