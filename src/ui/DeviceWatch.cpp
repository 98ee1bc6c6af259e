/*
 * Polls a signature of the block devices and calls back when it differs from the last one
 * accepted.
 */
#include "ui/DeviceWatch.h"

#include "volume/BlockDevices.h"

DeviceWatch::DeviceWatch(std::function<bool()> apply, QObject* parent)
    : QObject(parent), apply_(std::move(apply)) {
    connect(&timer_, &QTimer::timeout, this, &DeviceWatch::Check);
}

void DeviceWatch::Start(int intervalMs) {
    applied_ = BlockDevicesSignature();
    timer_.start(intervalMs);
}

void DeviceWatch::Check() {
    // Taken before apply_ runs, so a device that changes during the call still differs at the next
    // look.
    const std::string now = BlockDevicesSignature();
    if (now != applied_ && apply_()) applied_ = now;
}
