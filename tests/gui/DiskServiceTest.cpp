// Devices the user may not open, opened through a stand-in for udisks2 (python-dbusmock) on a
// private bus that the test starts.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <cerrno>
#include <fstream>

#include "FrameFixture.h"
#include "fixtures/LoopDevice.h"
#include "fixtures/ToolProcess.h"
#include "ui/CommandIds.h"
#include "ui/DriveChooser.h"
#include "volume/DriveTable.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
// Qt files connections under this name, and connectToBus returns an existing connection when the
// name is taken. The destructor must therefore drop it, or the next test would get the connection
// to a bus that is gone.
const QString kBusName = QStringLiteral("varnel-stand-in");
// Limits one wait for output of the bus daemon, and separately the whole poll for the service
// name.
constexpr int kStartMs = 10000;

// Runs a frame against a private bus. A test calls StartStandIn first, then fills a drive binding,
// then calls OpenFrameOn, because the frame takes the connection that StartStandIn stored in bus.
class DiskService : public FrameFixture {
  protected:
    ~DiskService() override {
        frame.reset();
        QDBusConnection::disconnectFromBus(kBusName);
        for (QProcess* process : {&mock_, &daemon_}) {
            process->kill();
            process->waitForFinished();
        }
    }

    // A private bus with the stand-in on it; false (and the test skips) without dbus-daemon or
    // python3-dbusmock.
    bool StartStandIn(const QJsonObject& parameters) {
        // QProcess::execute gives the exit code, or a negative number if python3 cannot be
        // started, so a missing interpreter and a missing module both count as not 0.
        if (!QFile::exists(QStringLiteral("/usr/bin/dbus-daemon")) ||
            QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) !=
                0) {
            return false;
        }
        daemon_.start(QStringLiteral("/usr/bin/dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        // Output can arrive in pieces, so the loop goes on until a whole line is there. A daemon
        // that exits or stays silent for kStartMs ends it with false.
        while (!daemon_.canReadLine()) {
            if (!daemon_.waitForReadyRead(kStartMs)) return false;
        }
        const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        mock_.setProcessEnvironment(environment);
        mock_.setProcessChannelMode(QProcess::ForwardedChannels);
        mock_.start(kPython,
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                     QStringLiteral("-t"),
                     QStringLiteral(VARNEL_SOURCE_DIR "/tests/gui/udisks2_stand_in.py"),
                     QStringLiteral("-p"),
                     QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
        bus = QDBusConnection::connectToBus(address, kBusName);
        // A started process does not own its bus name yet, so the name is polled every 50 ms, for
        // 10000 / 50 = 200 rounds at most.
        for (int waited = 0; waited < kStartMs; waited += 50) {
            if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UDisks2")))
                return true;
            QThread::msleep(50);
        }
        // Both tools were found by now, so this counts as a failure and not just as a reason to
        // skip.
        ADD_FAILURE() << "the stand-in for udisks2 did not start";
        return false;
    }

    // A drive for a block device that the device scan could not open.
    void BindLocked(char letter, const std::string& path) {
        // Writes the table entry directly, with EACCES as the error a refused open leaves behind.
        // The frame shows it only after a refresh, so call this before OpenFrameOn.
        DriveBinding& binding = doc->driveTable.drives[DriveIndexOf(letter)];
        binding.letter = letter;
        binding.sourcePath = path;
        binding.displayName = path;
        binding.blockDevice = true;
        binding.removable = true;
        binding.openError = EACCES;
    }

    // The service can be replaced only once the frame exists, and the texts of the drives depend
    // on it, so RefreshDrives has to come last.
    void OpenFrameOn(const QDBusConnection& service) {
        OpenFrame();
        frame->diskService = UDisksAccess(service);
        frame->RefreshDrives();
    }

    // QDBusConnection has no default constructor, so the member starts with a placeholder and
    // StartStandIn assigns the real connection.
    QDBusConnection bus{QString()};

  private:
    QProcess daemon_;
    QProcess mock_;
};

TEST_F(DiskService, ADeviceTheUserMayNotOpenOpensThroughUdisks2AndIsScanned) {
    const std::string image = MakeDemoImage(dir / "card.img", FatType::Fat16);
    const std::string device = "/dev/varnel-test-sdz1";
    if (!StartStandIn({{"device", QString::fromStdString(device)},
                       {"image", QString::fromStdString(image)}})) {
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing (scripts/deps installs them)";
    }
    BindLocked('D', device);
    OpenFrameOn(bus);
    // Drive commands follow the alphabet from A, so D is ID_DRIVE_A + 3.
    QAction* drive = frame->Action(ID_DRIVE_A + 3);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->text().toStdString(),
              "Scan &D: varnel-test-sdz1 \u2014 opens through udisks2 once you give your "
              "authorisation");
    EXPECT_EQ(drive->iconText().toStdString(), "D: varnel-test-sdz1 (locked)");
    EXPECT_EQ(frame->driveStatus->text().toStdString(), "");
    SaveScreenshot(*frame, QStringLiteral("drives-locked-udisks2"));

    Scan('D');
    EXPECT_THAT(messages.Texts(), IsEmpty());
    const DriveBinding* bound = doc->driveTable.Find('D');
    ASSERT_NE(bound, nullptr);
    // The grant is stored in the binding, and the texts checked below change from locked to the
    // facts read from the image: FAT16, 16 MiB, 4 deleted files.
    EXPECT_TRUE(bound->granted);
    EXPECT_EQ(TreeOutline().front(), "D: varnel-test-sdz1 \u2014 4 deleted files [1]");
    EXPECT_EQ(frame->Action(ID_DRIVE_A + 3)->text().toStdString(),
              "Scan &D: varnel-test-sdz1 (FAT16, 16 MiB)");
    EXPECT_EQ(frame->driveStatus->text().toStdString(),
              "D: varnel-test-sdz1 \u2014 FAT16, 4 deleted files found");
}

TEST_F(DiskService, ARefusedAuthorisationIsReportedWithTheDrivesProblem) {
    const std::string device = "/dev/varnel-test-sdy1";
    if (!StartStandIn({{"refuse", QString::fromStdString(device)}})) {
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing (scripts/deps installs them)";
    }
    BindLocked('D', device);
    OpenFrameOn(bus);
    Scan('D');
    // Stops here unless there is exactly one message, since front() needs an element.
    ASSERT_EQ(messages.Texts().size(), 1u);
    // The newlines in this and the next pattern check that the refusal stands on a line of its
    // own, after the drive's own problem.
    EXPECT_THAT(messages.Texts().front(), HasSubstr("so it was not scanned.\n"));
    EXPECT_THAT(messages.Texts().front(),
                HasSubstr("\nudisks2 did not open it: Not authorized to perform operation"));
    // A refusal must leave no grant behind, or the drive would count as opened.
    EXPECT_FALSE(doc->driveTable.Find('D')->granted);
}

// Without the service the drive is still listed, with the rights it needs.
TEST_F(DiskService, WithoutUdisks2TheDriveSaysWhatRightsItNeeds) {
    const group* disk = getgrnam("disk");
    // Giving a file to root and the group disk takes root, and getgrnam returns null where the
    // group does not exist.
    if (geteuid() != 0 || disk == nullptr) GTEST_SKIP() << "needs root and a group disk";
    const std::string path = dir / "sdx1";
    std::ofstream(path).close();
    ASSERT_EQ(chown(path.c_str(), 0, disk->gr_gid), 0);
    // Mode 0660 lets owner and group in and nobody else, which gives the two ways in that the text
    // names. Root could open the file anyway, so the refusal itself comes from BindLocked.
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
    BindLocked('D', path);
    OpenFrameOn(QDBusConnection(QString()));  // no bus at all
    const QAction* drive = frame->Action(ID_DRIVE_A + 3);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->text().toStdString(),
              "Scan &D: sdx1 \u2014 needs root (sudo) or membership of the group disk");
    EXPECT_THAT(drive->toolTip().toStdString(),
                HasSubstr("\nNeeds root (sudo) or membership of the group disk"));
}

// An ext4 image mounted read-write through a loop device: a card the desktop mounted.
class MountedLoop {
  public:
    // Members are initialised in the order they are declared, so the image file exists before the
    // loop device is attached to it. If a step fails, mounted stays false and the test skips.
    explicit MountedLoop(const TempDir& dir)
        : image(MakeImage(dir / "mounted.img")), loop(image), mountPoint(dir / "mnt") {
        std::filesystem::create_directory(mountPoint);
        mounted = !loop.device.empty() && RunTool({"mount", loop.device, mountPoint}).exitCode == 0;
    }
    // Unmounts only what is still mounted, for example after a failed test. This runs before the
    // loop member is destroyed, so the device is no longer in use by then.
    ~MountedLoop() {
        if (StillMounted()) RunTool({"umount", mountPoint});
    }
    // A copy would unmount the same mount point when it ends.
    MountedLoop(const MountedLoop&) = delete;
    MountedLoop& operator=(const MountedLoop&) = delete;

    // The flag only records that mounting worked once and is not reset later, so the system is
    // asked for the present state.
    bool StillMounted() const {
        return mounted && RunTool({"mountpoint", "-q", mountPoint}).exitCode == 0;
    }

    std::string image;
    LoopDevice loop;
    std::string mountPoint;
    bool mounted = false;

  private:
    static std::string MakeImage(const std::string& path) {
        std::ofstream(path).close();
        // resize_file needs an existing file, hence the empty one above; it then grows to 8 << 20
        // = 8388608 bytes.
        std::filesystem::resize_file(path, 8u << 20);
        RunTool({"mkfs.ext4", "-q", path});
        return path;
    }
};

// The names of the methods the stand-in's object at `path` was called with.
QStringList CallsTo(const QDBusConnection& bus, const QString& path) {
    // GetCalls is the dbusmock method that returns the log of calls as an array of (time, method,
    // arguments).
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.UDisks2"), path,
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls")));
    QStringList names;
    const QDBusArgument calls = reply.arguments().value(0).value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
        quint64 time = 0;
        QString method;
        QVariantList arguments;
        calls.beginStructure();
        // The fields have to be read in this order and with these types, even though only the
        // method name is kept.
        calls >> time >> method >> arguments;
        calls.endStructure();
        names << method;
    }
    calls.endArray();
    return names;
}

// A card mounted read-write: its row says so and offers Unmount, which asks udisks2 to unmount
// it, and the row then says the card is ready to be scanned.
TEST_F(DiskService, UnmountAsksUdisks2AndTheRowThenSaysReady) {
    MountedLoop card(dir);
    if (!card.mounted) GTEST_SKIP() << "cannot mount an image through a loop device here";
    const QString device = QString::fromStdString(card.loop.device);
    if (!StartStandIn(
            {{"mounted", device}, {"mount point", QString::fromStdString(card.mountPoint)}})) {
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing (scripts/deps installs them)";
    }
    // Filled by hand and not with BindLocked, because this drive has no open error: its state must
    // come from the mount alone.
    DriveBinding& binding = doc->driveTable.drives[DriveIndexOf('D')];
    binding.letter = 'D';
    binding.sourcePath = card.loop.device;
    binding.displayName = card.loop.device;
    binding.blockDevice = true;
    binding.removable = true;
    OpenFrameOn(bus);
    frame->ShowDriveChooser();
    DriveChooser& chooser = *frame->driveChooser;
    ASSERT_EQ(chooser.driveRows->topLevelItemCount(), 1);
    // The state is the last column.
    const int state = chooser.driveRows->columnCount() - 1;
    EXPECT_EQ(chooser.driveRows->topLevelItem(0)->text(state).toStdString(),
              "Mounted read-write on " + card.mountPoint);
    ASSERT_TRUE(chooser.fixButton->isVisible());
    EXPECT_EQ(chooser.fixButton->text().toStdString(), "&Unmount");

    chooser.fixButton->click();
    EXPECT_THAT(messages.Texts(), IsEmpty());
    // udisks2 names a block object after the device file, so /dev/loop0 becomes
    // .../block_devices/loop0.
    const QString object =
        QStringLiteral("/org/freedesktop/UDisks2/block_devices/") +
        QString::fromStdString(std::filesystem::path(card.loop.device).filename());
    EXPECT_TRUE(CallsTo(bus, object).contains(QStringLiteral("Unmount")));
    // The call above shows that the service was asked; this shows that the file system is really
    // gone from the mount point.
    EXPECT_FALSE(card.StillMounted());
    ASSERT_EQ(chooser.driveRows->topLevelItemCount(), 1);
    // The item is fetched from the tree again, as a refresh may have replaced the one read before
    // the click.
    EXPECT_EQ(chooser.driveRows->topLevelItem(0)->text(state).toStdString(), "Ready");
    EXPECT_FALSE(chooser.fixButton->isVisible());
}

}  // namespace
