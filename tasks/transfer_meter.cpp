/*
 * Keeps one speed per running transfer and writes their count and sum to a label. A Transfer adds
 * its entry when built, updates it through SetSpeed and erases it when destroyed, all under the
 * meter's one mutex, so it must not outlive the meter.
 */
#include "tasks/transfer_meter.h"

#include <string>

#include "tasks/download_progress.h"

namespace corvane::tasks {

TransferMeter::TransferMeter(form::FormModel& form, Clock::duration interval)
    : form_(form), interval_(interval) {
    std::lock_guard lock(mutex_);
    Publish(true);
}

TransferMeter::Transfer::Transfer(TransferMeter& meter) : meter_(meter) {
    std::lock_guard lock(meter_.mutex_);
    id_ = meter_.nextId_++;
    meter_.speeds_.emplace(id_, 0.0);
    meter_.Publish(true);
}

TransferMeter::Transfer::~Transfer() {
    std::lock_guard lock(meter_.mutex_);
    meter_.speeds_.erase(id_);
    meter_.Publish(true);
}

void TransferMeter::Transfer::SetSpeed(double bytesPerSecond) {
    std::lock_guard lock(meter_.mutex_);
    meter_.speeds_[id_] = bytesPerSecond;
    meter_.Publish(false);
}

void TransferMeter::Publish(bool now) {
    const Clock::time_point time = Clock::now();
    // A speed held back here stays in speeds_ and shows with the next publication; no timer sends
    // it later.
    if (!now && time - published_ < interval_) {
        return;
    }
    published_ = time;
    double total = 0;
    for (const auto& [id, speed] : speeds_) {
        total += speed;
    }
    // Written under the lock, so two publications never land in the wrong order.
    form_.SetText(kLabel,
                  "正在下载：" + std::to_string(speeds_.size()) + "  总速度：" + SpeedText(total));
}

}  // namespace corvane::tasks
