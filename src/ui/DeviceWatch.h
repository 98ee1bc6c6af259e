#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

// Notices block devices that come and go while the program runs (a card put in or pulled out)
// by looking at sysfs every few seconds. sysfs sends no file-change events, and the kernel's
// and udev's event sockets are not there in every sandbox or container; a look at a few small
// files costs next to nothing and works wherever sysfs does.
class DeviceWatch : public QObject {
  public:
    // `apply` brings the drives up to date; it answers false when it cannot now (a scan is
    // running), and the next look tries again.
    DeviceWatch(std::function<bool()> apply, QObject* parent);

    // Looks every `intervalMs` from now on, against the devices there are now.
    void Start(int intervalMs = 2000);
    // Looks once: calls `apply` when the devices changed since it last succeeded.
    void Check();

  private:
    std::function<bool()> apply_;
    std::string applied_;  // the devices as `apply` last saw them (BlockDevicesSignature)
    QTimer timer_;
};
