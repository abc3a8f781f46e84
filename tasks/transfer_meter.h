#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

#include "form/form_model.h"

namespace corvane::tasks {

// The downloads whose downloader runs right now, summed up in the status bar's part
// 标签_下载速度: "正在下载：3  总速度：12.4 MB/s". A download joining or leaving shows at
// once; speed changes at most every `interval`, however many downloads report them.
class TransferMeter {
public:
    using Clock = std::chrono::steady_clock;

    explicit TransferMeter(form::FormModel& form,
                           Clock::duration interval = std::chrono::milliseconds(250));
    TransferMeter(const TransferMeter&) = delete;
    TransferMeter& operator=(const TransferMeter&) = delete;

    // One running download, counted for as long as it lives.
    class Transfer {
    public:
        explicit Transfer(TransferMeter& meter);
        ~Transfer();
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;

        void SetSpeed(double bytesPerSecond);

    private:
        TransferMeter& meter_;
        std::uint64_t id_;
    };

    static constexpr form::ControlName kLabel = "标签_下载速度";

private:
    // Under mutex_.
    void Publish(bool now);

    form::FormModel& form_;
    const Clock::duration interval_;
    std::mutex mutex_;
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, double> speeds_;
    Clock::time_point published_{};
};

}  // namespace corvane::tasks
