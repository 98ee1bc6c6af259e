/*
 * Asks the udisks2 service over D-Bus to open a device for reading or to unmount it, so the
 * service does the privileged work. Both operations check the connection, have BlockObject turn
 * the device path into the service's object, then call that object and block until it answers. A
 * failure returns -1 or false with the reason in error.
 */
#include "ui/UDisksAccess.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManagerObject = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString kManager = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
// Long enough for someone to read the authorisation prompt and type a password.
constexpr int kAuthorisationTimeoutMs = 5 * 60 * 1000;

// Leaves error untouched on success. The error's name stands in when the service sends no text.
bool Failed(const QDBusMessage& reply, QString& error) {
    if (reply.type() != QDBusMessage::ErrorMessage) return false;
    error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return true;
}

}  // namespace

UDisksAccess::UDisksAccess() : UDisksAccess(QDBusConnection::systemBus()) {}

UDisksAccess::UDisksAccess(const QDBusConnection& bus) : bus_(bus) {}

// A service that is not running still counts if the bus can start it on demand, since the first
// call to it does so.
bool UDisksAccess::Available() const {
    const QDBusConnectionInterface* daemon = bus_.isConnected() ? bus_.interface() : nullptr;
    if (daemon == nullptr) return false;
    if (daemon->isServiceRegistered(kService)) return true;
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

// The service's object of the device, as it resolves the path itself.
QString UDisksAccess::BlockObject(const QString& devicePath, QString& error) const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kManagerObject, kManager, "ResolveDevice");
    // The first map says which device is meant, the second holds the options, here none.
    call << QVariantMap{{QStringLiteral("path"), devicePath}} << QVariantMap{};
    const QDBusMessage reply = bus_.call(call);
    if (Failed(reply, error)) return {};
    // A reply without arguments yields an invalid variant, hence an empty list, and ends in the
    // error below. If several objects match, the first is taken.
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
    if (objects.isEmpty()) {
        error = QStringLiteral("udisks2 knows no device %1").arg(devicePath);
        return {};
    }
    return objects.front().path();
}

// The descriptor returned belongs to the caller, who must close it. It is duplicated as
// close-on-exec, so programs started later do not inherit it.
int UDisksAccess::OpenReadOnly(const QString& devicePath, QString& error) const {
    if (!bus_.isConnected()) {
        error = QStringLiteral("no connection to the system bus");
        return -1;
    }
    const QString object = BlockObject(devicePath, error);
    if (object.isEmpty()) return -1;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, object, kBlock, "OpenDevice");
    call << QStringLiteral("r") << QVariantMap{};
    // Without this flag the service may not prompt, and a device that needs authorisation would be
    // refused at once.
    call.setInteractiveAuthorizationAllowed(true);
    // Blocks the calling thread for up to five minutes; the default D-Bus timeout could run out
    // while the password is being typed.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kAuthorisationTimeoutMs);
    if (Failed(reply, error)) return -1;
    const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().value(0));
    if (!descriptor.isValid()) {
        error = QStringLiteral("udisks2 answered without a file descriptor");
        return -1;
    }
    // The message's descriptor closes with it: the caller gets one of its own.
    const int fd = fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // Here fd is already -1, the value that tells the caller of a failure.
    if (fd < 0) error = QString::fromLocal8Bit(strerror(errno));
    return fd;
}

bool UDisksAccess::Unmount(const QString& devicePath, QString& error) const {
    if (!bus_.isConnected()) {
        error = QStringLiteral("no connection to the system bus");
        return false;
    }
    const QString object = BlockObject(devicePath, error);
    if (object.isEmpty()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, object, kFilesystem, "Unmount");
    // Empty options mean no forced unmount: a filesystem still in use is reported as an error.
    call << QVariantMap{};
    call.setInteractiveAuthorizationAllowed(true);
    return !Failed(bus_.call(call, QDBus::Block, kAuthorisationTimeoutMs), error);
}
