// The cleaning station with udisks2: a stand-in udisks on a bus of the test's own mounts into the
// fixture mount table what the station asks it to, and the station cleans and unmounts it again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "platform/drives/udisks.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/journal_stand_in.h"
#include "tests/support/private_bus.h"

namespace pylondex {
namespace {

using platform::UdisksInterfaces;
using platform::UdisksObjects;
using testing::JournalRecord;

// How long each Until waits, in milliseconds, for the matching journal record before giving up
// with `found` false.
constexpr int kWaitMs = 30000;
// Interface names used as keys of the per-object maps in ManagerStandIn::objects and in the
// announcements.
const QString kBlock = QString::fromLatin1(platform::kUdisksBlock);
const QString kFilesystem = QString::fromLatin1(platform::kUdisksFilesystem);
const QString kDrive = QString::fromLatin1(platform::kUdisksDrive);

// Exported at the udisks manager path. GetManagedObjects answers with `objects` as it stands at
// the moment of the call, so mounts and unmounts done by FilesystemStandIn show in later answers.
class ManagerStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.ObjectManager")
 public:
  // Object path, then interface name, then property name to value; filled by AddFilesystem and
  // changed by FilesystemStandIn::SetMountPoints.
  UdisksObjects objects;

 public slots:
  UdisksObjects GetManagedObjects() { return objects; }
};

// One file system: Mount adds its volume to the fixture mount table, Unmount takes it out.
class FilesystemStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")
 public:
  // `object` is the block object's path in the manager's map whose MountPoints this updates;
  // `label` names the volume added to the fixture system on Mount.
  FilesystemStandIn(testing::FixtureSystem& system, ManagerStandIn& manager, QString object, QString label)
      : system_(system), manager_(manager), object_(std::move(object)), label_(std::move(label)) {}

  QStringList calls;         // "Mount" and "Unmount", in order
  QVariantMap mountOptions;  // what the last Mount asked for
  // Set by Mount and kept after Unmount, so a test can still look at the stick's files there.
  QString mountPoint;

 public slots:
  QString Mount(const QVariantMap& options) {
    calls.append(QStringLiteral("Mount"));
    mountOptions = options;
    mountPoint = system_.AddVolume(label_);
    // udisks reports mount points as NUL-terminated byte strings, hence the appended '\0'.
    SetMountPoints({mountPoint.toUtf8() + '\0'});
    return mountPoint;
  }
  void Unmount(const QVariantMap&) {
    calls.append(QStringLiteral("Unmount"));
    system_.RemoveVolume(mountPoint);
    // With MountPoints emptied, a later GetManagedObjects shows the file system unmounted again.
    SetMountPoints({});
  }

 private:
  // operator[] creates any missing level, so this also works on an object that lacks the
  // Filesystem entry.
  void SetMountPoints(const QList<QByteArray>& points) {
    manager_.objects[QDBusObjectPath(object_)][kFilesystem][QStringLiteral("MountPoints")] = QVariant::fromValue(points);
  }
  testing::FixtureSystem& system_;
  ManagerStandIn& manager_;
  QString object_;
  QString label_;
};

class StationUdisksTest : public ::testing::Test {
 protected:
  // The D-Bus types are registered before anything marshals UdisksObjects or mount point lists,
  // the journal socket must be bound before the station can log, and a missing dbus-daemon skips
  // the test instead of failing it.
  void SetUp() override {
    platform::RegisterUdisksTypes();
    // MountPoints values are QList<QByteArray>, which needs this registration to travel as an
    // array of byte arrays.
    qDBusRegisterMetaType<QList<QByteArray>>();
    ASSERT_TRUE(journal_.IsBound());
    if (!bus_.IsRunning()) GTEST_SKIP() << "no dbus-daemon";
    connection_ = bus_.Connect(QStringLiteral("udisks-stand-in"));
    ASSERT_TRUE(connection_.registerObject(QString::fromLatin1(platform::kUdisksManagerPath), &manager_,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    // The manager is exported before the service name is claimed, so a client that finds the name
    // can call it at once.
    ASSERT_TRUE(connection_.registerService(QString::fromLatin1(platform::kUdisksService)));
  }

  // The station may be waiting on a call to the stand-in: the bus is served until it has ended.
  void TearDown() override {
    if (station_.state() == QProcess::NotRunning) return;
    station_.terminate();
    // Up to 10 s in 10 ms steps, serving this process's events between waits so the station's
    // pending calls get answered and it can exit; only then is it killed.
    for (int waited = 0; waited < 10000 && !station_.waitForFinished(10); waited += 10) QCoreApplication::processEvents();
    if (station_.state() == QProcess::NotRunning) return;
    station_.kill();
    station_.waitForFinished(10000);
  }

  // A file system on a drive on `bus`, its stick filled with an autorun file and its target.
  FilesystemStandIn& AddFilesystem(const QString& name, const QString& bus, bool ignored = false,
                                   const QList<QByteArray>& mountPoints = {}) {
    // Two objects are added: a drive carrying ConnectionBus, and a block device whose Drive
    // property links to it, with Device as a NUL-terminated path, HintIgnore and the given
    // MountPoints.
    const QString object = QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + name;
    const QString drive = QStringLiteral("/org/freedesktop/UDisks2/drives/") + name;
    manager_.objects[QDBusObjectPath(drive)] = {{kDrive, {{QStringLiteral("ConnectionBus"), bus}}}};
    manager_.objects[QDBusObjectPath(object)] = {
        {kBlock,
         {{QStringLiteral("Device"), QByteArray("/dev/" + name.toUtf8() + '\0')},
          {QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(drive))},
          {QStringLiteral("HintIgnore"), ignored}}},
        {kFilesystem, {{QStringLiteral("MountPoints"), QVariant::fromValue(mountPoints)}}},
    };
    const QString root = system_.Path() + QStringLiteral("/media/") + name;
    // The autorun file's open= line names run.exe, written beside it, so the stick holds something
    // for the cleaning to act on.
    testing::WriteFile(root + QStringLiteral("/autorun.inf"), "[autorun]\nopen=run.exe\n");
    testing::WriteFile(root + QStringLiteral("/run.exe"), "MZ");
    // unique_ptr keeps each object at one address as the vector grows, so both the returned
    // reference and the pointer registered on the bus stay valid.
    filesystems_.push_back(std::make_unique<FilesystemStandIn>(system_, manager_, object, name));
    EXPECT_TRUE(connection_.registerObject(object, filesystems_.back().get(), QDBusConnection::ExportAllSlots));
    return *filesystems_.back();
  }

  void Start() {
    // MountDelay 0 lets the station mount without waiting, and the quarantine lies inside state_,
    // which is removed with the test.
    const QString settings = state_.path() + QStringLiteral("/station.conf");
    ASSERT_TRUE(testing::WriteFile(settings, "Quarantine = " + state_.path().toUtf8() +
                                                 "/quarantine\nMountDelay = 0\nSignatureChecks = no\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The private bus is handed over as the system bus; the other variables point the station at
    // the fixture mount table, sysfs root, journal socket and settings file.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus_.Address());
    environment.insert(QStringLiteral("PYLONDEX_MOUNTINFO"), system_.MountInfoPath());
    environment.insert(QStringLiteral("PYLONDEX_SYSFS"), system_.SysfsRoot());
    environment.insert(QStringLiteral("PYLONDEX_JOURNAL_SOCKET"), journal_.Path());
    environment.insert(QStringLiteral("PYLONDEX_STATION_CONFIG"), settings);
    station_.setProcessEnvironment(environment);
    station_.start(QStringLiteral(PYLONDEX_STATION_PROGRAM), {});
    // A failed ASSERT here only leaves Start, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(station_.waitForStarted(10000));
  }

  // The object manager's announcement of `object`, as udisks sends it when a stick is plugged in.
  void AnnounceAdded(const QString& object) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(platform::kUdisksManagerPath),
                                                     QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                     QStringLiteral("InterfacesAdded"));
    // The signal carries the object's path and its interfaces as they stand in manager_.objects,
    // the same content GetManagedObjects would give.
    signal << QVariant::fromValue(QDBusObjectPath(object)) << QVariant::fromValue(manager_.objects[QDBusObjectPath(object)]);
    ASSERT_TRUE(connection_.send(signal));
  }

  // Journal records until one matches, serving the stand-in's bus meanwhile.
  std::vector<JournalRecord> Until(const std::function<bool(const JournalRecord&)>& last, bool& found) {
    // processEvents in the wait lets this connection answer the station's GetManagedObjects, Mount
    // and Unmount calls; without it the station would block on them and no record would come.
    return journal_.Until(last, kWaitMs, found, [] { QCoreApplication::processEvents(); });
  }

  testing::FixtureSystem system_;
  testing::JournalStandIn journal_;
  testing::PrivateBus bus_;
  // Starts unconnected and is replaced by the private bus connection in SetUp.
  QDBusConnection connection_{QString()};
  ManagerStandIn manager_;
  std::vector<std::unique_ptr<FilesystemStandIn>> filesystems_;
  // Holds one test's settings file and quarantine.
  QTemporaryDir state_;
  QProcess station_;
};

// Recognises the station's unmount record by its message prefix.
bool IsUnmountRecord(const JournalRecord& r) { return r.value("MESSAGE").startsWith(QLatin1String("Stick unmounted again")); }

// Of the four file systems only sdb1 qualifies: sda1 sits on the sata bus, sdc1 has HintIgnore set
// and sdd1 is already mounted elsewhere. The one mount must ask for nosuid,nodev,noexec and for no
// user interaction.
TEST_F(StationUdisksTest, OnlyUnmountedUsbFileSystemsAreMountedCleanedAndUnmountedAgain) {
  FilesystemStandIn& stick = AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"));
  const FilesystemStandIn& internal = AddFilesystem(QStringLiteral("sda1"), QStringLiteral("sata"));
  const FilesystemStandIn& ignored = AddFilesystem(QStringLiteral("sdc1"), QStringLiteral("usb"), true);
  // The explicit length 17 keeps the trailing NUL of the 16-character path, which the plain
  // char-pointer constructor would drop.
  const FilesystemStandIn& elsewhere =
      AddFilesystem(QStringLiteral("sdd1"), QStringLiteral("usb"), false, {QByteArray("/media/user/DESK\0", 17)});
  ASSERT_NO_FATAL_FAILURE(Start());

  bool found = false;
  const std::vector<JournalRecord> records = Until(IsUnmountRecord, found);
  // On failure the station's standard error is printed to show why no unmount came.
  ASSERT_TRUE(found) << station_.readAllStandardError().constData();
  EXPECT_EQ(stick.calls, QStringList({QStringLiteral("Mount"), QStringLiteral("Unmount")}));
  EXPECT_EQ(stick.mountOptions.value(QStringLiteral("options")).toString(), QStringLiteral("nosuid,nodev,noexec"));
  EXPECT_EQ(stick.mountOptions.value(QStringLiteral("auth.no_user_interaction")).toBool(), true);
  for (const FilesystemStandIn* other : {&internal, &ignored, &elsewhere}) EXPECT_TRUE(other->calls.isEmpty());

  // Cleaned between the two: the stick's record came before the unmount.
  bool cleaned = false;
  // The last record that names the stick's mount point and carries PYLONDEX_THREATS decides
  // whether its action was cleaned.
  for (const JournalRecord& record : records) {
    if (record.value("PYLONDEX_STICK") == stick.mountPoint && record.contains("PYLONDEX_THREATS")) {
      cleaned = record.value("PYLONDEX_ACTION") == QLatin1String("cleaned");
    }
  }
  EXPECT_TRUE(cleaned);
  // run.exe is gone from the mounted stick after cleaning.
  EXPECT_FALSE(QFileInfo::exists(stick.mountPoint + QStringLiteral("/run.exe")));
}

// No file system exists at start, so the station's first listing is empty and the stick reaches it
// only through InterfacesAdded.
TEST_F(StationUdisksTest, AFileSystemThatArrivesLaterIsMountedOnceAfterTheDelay) {
  ASSERT_NO_FATAL_FAILURE(Start());
  bool found = false;
  // Waiting for the start record makes sure the station is running before the stick is added and
  // announced.
  std::vector<JournalRecord> records =
      Until([](const JournalRecord& r) { return r.value("MESSAGE") == QLatin1String("Cleaning station started"); }, found);
  ASSERT_TRUE(found);
  // Each Until returns only the records it read, so `keep` gathers them all for the count at the
  // end.
  const auto keep = [&records](const std::vector<JournalRecord>& more) { records.insert(records.end(), more.begin(), more.end()); };

  FilesystemStandIn& stick = AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"));
  const QString object = QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1");
  AnnounceAdded(object);
  keep(Until(IsUnmountRecord, found));
  ASSERT_TRUE(found) << station_.readAllStandardError().constData();

  // The same object announced again (another of its interfaces) is not mounted a second time; a new
  // stick announced after it is, and its unmount tells that the announcements were dealt with.
  AnnounceAdded(object);
  const FilesystemStandIn& next = AddFilesystem(QStringLiteral("sdc1"), QStringLiteral("usb"));
  AnnounceAdded(QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdc1"));
  keep(Until(IsUnmountRecord, found));
  ASSERT_TRUE(found);
  EXPECT_EQ(next.calls, QStringList({QStringLiteral("Mount"), QStringLiteral("Unmount")}));
  EXPECT_EQ(stick.calls, QStringList({QStringLiteral("Mount"), QStringLiteral("Unmount")}));
  // That udisks2 answers is said at its first list only, whatever number of lists follow.
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const JournalRecord& r) {
                            // PRIORITY 6 is the syslog informational level, so only the record
                            // logged at that level is counted.
                            return r.value("MESSAGE").startsWith(QLatin1String("udisks2 answers")) && r.value("PRIORITY") == QLatin1String("6");
                          }),
            1);
}

}  // namespace
}  // namespace pylondex

#include "station_udisks_test.moc"
