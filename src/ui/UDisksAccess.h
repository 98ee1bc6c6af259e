#pragma once

#include <QDBusConnection>
#include <QString>

// The desktop's disk service, udisks2 on the system bus: it opens block devices for users
// who may not open them themselves, after the desktop's authorisation agent (polkit) asked
// them. Varnel only ever asks it for read-only descriptors.
class UDisksAccess {
  public:
    UDisksAccess();  // on the system bus
    explicit UDisksAccess(const QDBusConnection& bus);

    // Whether the service runs or can be started on the bus.
    bool Available() const;
    // Opens `devicePath` ("/dev/sdb1") read-only through the service. Returns the descriptor
    // (the caller's to close), or -1 with the service's reason in `error`. Blocks until the
    // user has answered the authorisation prompt.
    int OpenReadOnly(const QString& devicePath, QString& error) const;

    // Unmounts the file system on `devicePath` through the service, which may ask the user
    // first; false with the service's reason in `error`.
    bool Unmount(const QString& devicePath, QString& error) const;

  private:
    QString BlockObject(const QString& devicePath, QString& error) const;

    QDBusConnection bus_;
};
