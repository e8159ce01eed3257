// Vaccination of the computer (the policy value in a machine hive in a temporary folder, and GNOME's
// setting in a key file) and of drives that are temporary folders in a fixture mount table.
#include "protect/vaccination.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include "admin/machine_changes.h"
#include "platform/drives/usb_drives.h"
#include "platform/files/file_api.h"
#include "platform/files/native_path.h"
#include "platform/registry/registry.h"
#include "protect/desktop_autorun_default.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/quarantine_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_home.h"

namespace pylondex {
namespace {

using platform::attr::kDirectory;
using platform::attr::kHidden;
using testing::PathExists;
using testing::ReadBytes;
using testing::WriteBytes;

// Name of the vaccination folder as it is made. Root listings are compared against it.
const QString kAutorun = QStringLiteral("AUTORUN.INF");

// Lists every entry, hidden and system ones included, sorted by name and without "." and "..".
// This lets listings be compared as exact lists.
QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes a symbolic link at link pointing to target; true on success.
bool MakeLink(const QString& target, const QString& link) {
  return ::symlink(platform::NativePath(target).constData(), platform::NativePath(link).constData()) == 0;
}

// Setting a drive up: a file handed over is simply unlinked.
bool Unlink(const QString&, const QString& path) { return ::unlink(platform::NativePath(path).constData()) == 0; }

// Stands for the quarantine: notes each file handed to it (by its path below the root) and takes
// it away, or refuses and leaves it.
struct FakeQuarantine {
  // Each path with the drive root cut off, keeping its leading slash: root + "/AUTORUN.INF" is
  // noted as "/AUTORUN.INF".
  QStringList taken;
  // When set, files are still noted but left in place, and the remover answers false.
  bool refuse = false;
  // The lambda captures this, so it must not be used after the FakeQuarantine is gone.
  AutorunFileRemover Remover() {
    return [this](const QString& root, const QString& path) {
      taken.append(path.mid(root.size()));
      // With refuse set, short-circuiting skips the unlink altogether.
      return !refuse && Unlink(root, path);
    };
  }
};

class VaccinationTest : public ::testing::Test {
 protected:
  VaccinationTest() {
    // Each test starts with PYLONDEX_WINVER unset; TheVersionGate sets it case by case.
    environment_.Unset("PYLONDEX_WINVER");
    environment_.Set("GSETTINGS_BACKEND", QStringLiteral("keyfile"));  // XDG_CONFIG_HOME is the temporary home's
  }

  // A USB drive in the test's list; answers its root.
  QString AttachDrive(const QString& label) {
    // AddVolume alone does not put a drive in drives_. Only drives merged here are seen by
    // VaccinateUsbDrives and RemoveUsbVaccination.
    const QString root = system_.AddVolume(label);
    drives_.Merge(QString(system_.LetterOf(root)));
    return root;
  }

  // The vaccinated layout: the hidden folder, its sub-folder and the explanation.
  static void ExpectVaccinated(const QString& root) {
    const QString folder = root + QStringLiteral("/AUTORUN.INF");
    // Masking with directory and hidden must give both bits: a plain or visible folder fails.
    EXPECT_EQ(platform::GetFileAttributes(folder) & (kDirectory | kHidden), kDirectory | kHidden);
    // Exactly these two entries: any further file left in the folder fails the check.
    EXPECT_EQ(EntriesOf(folder), (QStringList{QStringLiteral("ReadMe.txt"), QStringLiteral("immunity..")}));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/ReadMe.txt")), ReadMeContent());
  }

  AutorunFileRemover Remover() { return quarantine_.Remover(); }

  testing::TempHome home_;
  testing::FixtureSystem system_;
  // drives_ is built from system_, so system_ must be declared before it; members initialise in
  // declaration order.
  UsbDriveList drives_{system_.Drives()};
  FakeQuarantine quarantine_;
  testing::ScopedEnvironment environment_;
  QTemporaryDir outside_;  // somewhere off every drive
};

// --- USB drives --------------------------------------------------------------------------------

TEST_F(VaccinationTest, ReadMeIsTheExplanationInUtf16WithoutMarks) {
  const QString text = LoadString(text::kVaccineReadMe);
  const QByteArray content = ReadMeContent();
  // Two bytes per UTF-16 unit of the text, and nothing more, so no mark or terminator can be
  // hiding in the size.
  ASSERT_EQ(content.size(), text.size() * 2);
  // Directly the first letter (U+062F), little-endian: no byte-order mark, and no NUL at the end.
  EXPECT_EQ(content.left(2), QByteArray("\x2F\x06", 2));
  EXPECT_EQ(content, testing::Utf16Le(text));
  // A trailing zero unit would mean a NUL terminator had been written.
  EXPECT_NE(content.right(2), QByteArray(2, '\0'));
}

TEST_F(VaccinationTest, AnEmptyDriveGetsTheHiddenFolder) {
  const QString root = AttachDrive(QStringLiteral("STICK"));
  ASSERT_TRUE(WriteBytes(root + QStringLiteral("/notes.txt"), "mine"));
  // The user's notes.txt at the root is left alone; the root ends up holding only it and the new
  // folder.
  EXPECT_TRUE(VaccinateDrive(root, Remover()));
  ExpectVaccinated(root);
  EXPECT_EQ(EntriesOf(root), (QStringList{kAutorun, QStringLiteral("notes.txt")}));
  EXPECT_TRUE(VaccinateDrive(root, Remover()));  // a second time: left as it is
  ExpectVaccinated(root);
}

// What stands at the root under the name before vaccination.
struct Before {
  const char* name;
  std::function<bool(const QString& root, const QString& outside)> make;
  // Names sorted by EntriesOf: a folder that was already there keeps its own letter case.
  QStringList rootAfter;  // the root's entries after vaccination
  bool folderMade;        // a fresh folder with its explanation was made
  // Defaults to empty, so the cases that never touch the quarantine need not spell it out.
  QStringList quarantined{};  // what went through the quarantine: files only, never a link or FIFO
};

// Folders under the name, in either case, are kept as they are. Files go through the quarantine
// and are replaced by a fresh folder. Links and the FIFO are removed without the quarantine, and
// without following the link.
TEST_F(VaccinationTest, WhatStandsThereBeforehand) {
  const std::vector<Before> cases = {
      {"folder without explanation",
       [](const QString& root, const QString&) { return QDir().mkpath(root + QStringLiteral("/AUTORUN.INF")); },
       {kAutorun}, false},
      {"folder in lower case",
       [](const QString& root, const QString&) { return QDir().mkpath(root + QStringLiteral("/autorun.inf/x")); },
       {QStringLiteral("autorun.inf")}, false},
      {"hidden read-only file",
       [](const QString& root, const QString&) {
         const QString file = root + QStringLiteral("/AUTORUN.INF");
         // Hidden and read-only still goes through the quarantine, and the file is replaced.
         return WriteBytes(file, "[autorun]\r\nopen=x.exe\r\n") && testing::SetHidden(file) &&
                ::chmod(platform::NativePath(file).constData(), 0444) == 0;
       },
       {kAutorun}, true, {QStringLiteral("/AUTORUN.INF")}},
      {"file in lower case",
       [](const QString& root, const QString&) { return WriteBytes(root + QStringLiteral("/autorun.inf"), "[autorun]"); },
       {kAutorun}, true, {QStringLiteral("/autorun.inf")}},
      {"link to a folder off the drive",
       [](const QString& root, const QString& outside) {
         return WriteBytes(outside + QStringLiteral("/dir/keep.txt"), "keep") &&
                MakeLink(outside + QStringLiteral("/dir"), root + QStringLiteral("/AUTORUN.INF"));
       },
       {kAutorun}, true},
      {"link to a file off the drive",
       [](const QString& root, const QString& outside) {
         return WriteBytes(outside + QStringLiteral("/file.txt"), "keep") &&
                MakeLink(outside + QStringLiteral("/file.txt"), root + QStringLiteral("/autorun.inf"));
       },
       {kAutorun}, true},
      {"FIFO",
       [](const QString& root, const QString&) {
         return ::mkfifo(platform::NativePath(root + QStringLiteral("/AUTORUN.INF")).constData(), 0644) == 0;
       },
       {kAutorun}, true},
  };
  // index gives each case its own volume (S0, S1, ...) and its own outside folder (0, 1, ...). So
  // outside folder 4 belongs to the link to a folder, and 5 to the link to a file.
  int index = 0;
  for (const Before& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = system_.AddVolume(QStringLiteral("S%1").arg(index));
    const QString outside = outside_.path() + QStringLiteral("/%1").arg(index++);
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(c.make(root, outside));
    const QStringList outsideBefore = EntriesOf(outside);
    // Cleared so that each case compares only what its own vaccination handed over.
    quarantine_.taken.clear();
    EXPECT_TRUE(VaccinateDrive(root, Remover()));
    EXPECT_EQ(quarantine_.taken, c.quarantined);
    EXPECT_EQ(EntriesOf(root), c.rootAfter);
    if (c.folderMade) {
      ExpectVaccinated(root);
    } else {
      // With no folder made, whatever stands at the name must still have no explanation added.
      EXPECT_FALSE(PathExists(root + QLatin1Char('/') + c.rootAfter.first() + QStringLiteral("/ReadMe.txt")));
    }
    EXPECT_EQ(EntriesOf(outside), outsideBefore);  // nothing off the drive is touched
  }
  // The link targets still hold "keep", so the links were removed and never followed.
  EXPECT_EQ(ReadBytes(outside_.path() + QStringLiteral("/4/dir/keep.txt")), "keep");
  EXPECT_EQ(ReadBytes(outside_.path() + QStringLiteral("/5/file.txt")), "keep");
}

TEST_F(VaccinationTest, AReadOnlyDriveFailsBothWays) {
  const QString root = system_.AddVolume(QStringLiteral("LOCKED"));
  ASSERT_TRUE(WriteBytes(root + QStringLiteral("/autorun.inf"), "[autorun]"));
  {
    // The block's end lifts the immutable flag before the first volume's file is read and the
    // second volume is made.
    const testing::Immutable locked(root);
    if (!locked.IsSet()) GTEST_SKIP() << "the file system can't make a folder immutable here";
    // Neither the folder can be made nor the file taken away, so vaccination answers false and the
    // file keeps its content.
    EXPECT_FALSE(VaccinateDrive(root, Remover()));
  }
  EXPECT_EQ(ReadBytes(root + QStringLiteral("/autorun.inf")), "[autorun]");

  const QString vaccinated = system_.AddVolume(QStringLiteral("LOCKED2"));
  ASSERT_TRUE(VaccinateDrive(vaccinated, Remover()));
  const testing::Immutable locked(vaccinated);
  // An assert is enough here: had the flag been unavailable, the first part would already have
  // skipped the test.
  ASSERT_TRUE(locked.IsSet());
  EXPECT_FALSE(UnvaccinateDrive(vaccinated, Remover()));
  EXPECT_TRUE(PathExists(vaccinated + QStringLiteral("/AUTORUN.INF")));
}

TEST_F(VaccinationTest, AnAutorunFileTheQuarantineRefusesStaysAndFails) {
  quarantine_.refuse = true;
  struct Way {
    const char* name;
    // A plain function pointer whose type fits both VaccinateDrive and UnvaccinateDrive, so one
    // loop tests both.
    bool (*act)(const QString&, const AutorunFileRemover&);
  };
  for (const Way& way : {Way{"vaccination", &VaccinateDrive}, Way{"removal", &UnvaccinateDrive}}) {
    SCOPED_TRACE(way.name);
    // Each direction gets its own volume, labelled with its name in capitals, for example
    // "VACCINATION".
    const QString root = system_.AddVolume(QString::fromLatin1(way.name).toUpper());
    ASSERT_TRUE(WriteBytes(root + QStringLiteral("/Autorun.inf"), "[autorun]\r\nopen=x.exe\r\n"));
    quarantine_.taken.clear();
    // Both directions answer false when the quarantine refuses. The file is handed over exactly
    // once and stays with its content.
    EXPECT_FALSE(way.act(root, Remover()));
    EXPECT_EQ(quarantine_.taken, QStringList{QStringLiteral("/Autorun.inf")});
    EXPECT_EQ(EntriesOf(root), QStringList{QStringLiteral("Autorun.inf")});
    EXPECT_EQ(ReadBytes(root + QStringLiteral("/Autorun.inf")), "[autorun]\r\nopen=x.exe\r\n");
  }
}

TEST_F(VaccinationTest, RemovalTakesAwayOnlyWhatVaccinationMade) {
  struct Removal {
    const char* name;
    std::function<bool(const QString& root, const QString& outside)> make;
    bool done;
    // Empty when removal leaves nothing at the root.
    QStringList rootAfter;
    QStringList folderAfter;  // what stays in the folder when it stays
  };
  const QByteArray readMe = ReadMeContent();
  const std::vector<Removal> cases = {
      {"vaccinated here", [](const QString& root, const QString&) { return VaccinateDrive(root, Unlink); }, true, {}, {}},
      {"nothing there", [](const QString&, const QString&) { return true; }, true, {}, {}},
      {"autorun file, read-only",
       [](const QString& root, const QString&) {
         const QString file = root + QStringLiteral("/Autorun.inf");
         return WriteBytes(file, "[autorun]") && ::chmod(platform::NativePath(file).constData(), 0444) == 0;
       },
       true, {}, {}},
      {"link to a folder off the drive",
       [](const QString& root, const QString& outside) {
         return WriteBytes(outside + QStringLiteral("/dir/keep.txt"), "keep") &&
                MakeLink(outside + QStringLiteral("/dir"), root + QStringLiteral("/AUTORUN.INF"));
       },
       true, {}, {}},
      {"sub-folders without their dots, as FAT makes them",
       [readMe](const QString& root, const QString&) {
         return QDir().mkpath(root + QStringLiteral("/autorun.inf/immunity")) &&
                QDir().mkpath(root + QStringLiteral("/autorun.inf/quennel")) &&
                WriteBytes(root + QStringLiteral("/autorun.inf/ReadMe.txt"), readMe);
       },
       true, {}, {}},
      {"both sub-folders with their dots",
       [readMe](const QString& root, const QString&) {
         return QDir().mkpath(root + QStringLiteral("/AUTORUN.INF/immunity..")) &&
                QDir().mkpath(root + QStringLiteral("/AUTORUN.INF/quennel..")) &&
                WriteBytes(root + QStringLiteral("/AUTORUN.INF/ReadMe.txt"), readMe);
       },
       true, {}, {}},
      {"a file of the user's beside the explanation",
       [](const QString& root, const QString&) {
         // The extra file makes removal answer false. The explanation and the sub-folder go, but
         // notes.txt and the folder stay.
         return VaccinateDrive(root, Unlink) && WriteBytes(root + QStringLiteral("/AUTORUN.INF/notes.txt"), "mine");
       },
       false, {kAutorun}, {QStringLiteral("notes.txt")}},
      {"an explanation the user changed",
       [](const QString& root, const QString&) {
         // A ReadMe.txt whose content differs from ReadMeContent is kept.
         return VaccinateDrive(root, Unlink) && WriteBytes(root + QStringLiteral("/AUTORUN.INF/ReadMe.txt"), "my own notes");
       },
       false, {kAutorun}, {QStringLiteral("ReadMe.txt")}},
      {"a file of the user's inside the sub-folder",
       [](const QString& root, const QString&) {
         // A non-empty sub-folder is kept.
         return VaccinateDrive(root, Unlink) && WriteBytes(root + QStringLiteral("/AUTORUN.INF/immunity../keep.txt"), "mine");
       },
       false, {kAutorun}, {QStringLiteral("immunity..")}},
      {"a link in the folder to a file off the drive",
       [](const QString& root, const QString& outside) {
         // The link replaces the explanation; it is kept and its target is never touched.
         return VaccinateDrive(root, Unlink) && WriteBytes(outside + QStringLiteral("/file.txt"), "keep") &&
                ::unlink(platform::NativePath(root + QStringLiteral("/AUTORUN.INF/ReadMe.txt")).constData()) == 0 &&
                MakeLink(outside + QStringLiteral("/file.txt"), root + QStringLiteral("/AUTORUN.INF/ReadMe.txt"));
       },
       false, {kAutorun}, {QStringLiteral("ReadMe.txt")}},
  };
  // Case indices name the outside folders: 3 is the link to a folder, 9 the link in the folder.
  int index = 0;
  for (const Removal& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = system_.AddVolume(QStringLiteral("R%1").arg(index));
    const QString outside = outside_.path() + QStringLiteral("/%1").arg(index++);
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(c.make(root, outside));
    const QStringList outsideBefore = EntriesOf(outside);
    // What the user keeps, before and after.
    std::vector<std::pair<QString, QByteArray>> kept;
    for (const QString& name : c.folderAfter) {
      const QString path = root + QStringLiteral("/AUTORUN.INF/") + name;
      // Directories get a null array so that the byte comparison below skips them. A kept file, or
      // a link's target, gets its bytes read now.
      kept.emplace_back(path, QFileInfo(path).isDir() ? QByteArray() : ReadBytes(path));
    }
    // done is true only when everything under the name could be taken away.
    EXPECT_EQ(UnvaccinateDrive(root, Remover()), c.done);
    EXPECT_EQ(EntriesOf(root), c.rootAfter);
    // The folder's contents are checked only when a folder is expected to stay.
    if (!c.rootAfter.isEmpty()) {
      EXPECT_EQ(EntriesOf(root + QStringLiteral("/AUTORUN.INF")), c.folderAfter);
    }
    for (const auto& [path, bytes] : kept) {
      if (!bytes.isNull()) {
        EXPECT_EQ(ReadBytes(path), bytes) << qPrintable(path);
      }
    }
    EXPECT_EQ(EntriesOf(outside), outsideBefore);
  }
  // The link targets still hold "keep": neither the link at the root nor the link inside the
  // folder was followed.
  EXPECT_EQ(ReadBytes(outside_.path() + QStringLiteral("/3/dir/keep.txt")), "keep");
  EXPECT_EQ(ReadBytes(outside_.path() + QStringLiteral("/9/file.txt")), "keep");
}

TEST_F(VaccinationTest, EveryAttachedDriveIsTriedInTurn) {
  // With no drive in the list both operations answer NoDrive.
  EXPECT_EQ(VaccinateUsbDrives(drives_, Remover()), DrivesOutcome::NoDrive);
  EXPECT_EQ(RemoveUsbVaccination(drives_, Remover()), DrivesOutcome::NoDrive);

  const QString first = AttachDrive(QStringLiteral("FIRST"));
  const QString second = AttachDrive(QStringLiteral("SECOND"));
  // Every listed drive succeeded, so the answer is AllDone.
  EXPECT_EQ(VaccinateUsbDrives(drives_, Remover()), DrivesOutcome::AllDone);
  ExpectVaccinated(first);
  ExpectVaccinated(second);

  // A user's file in the first drive's folder fails that drive; the second is still cleaned.
  ASSERT_TRUE(WriteBytes(first + QStringLiteral("/AUTORUN.INF/notes.txt"), "mine"));
  EXPECT_EQ(RemoveUsbVaccination(drives_, Remover()), DrivesOutcome::SomeFailed);
  EXPECT_EQ(ReadBytes(first + QStringLiteral("/AUTORUN.INF/notes.txt")), "mine");
  // The second drive's root is left empty after removal.
  EXPECT_TRUE(EntriesOf(second).isEmpty());

  // A drive pulled out leaves the list before the work starts.
  system_.RemoveVolume(first);
  // The first drive is gone from the list, so only the second counts and the answer is AllDone.
  EXPECT_EQ(RemoveUsbVaccination(drives_, Remover()), DrivesOutcome::AllDone);
  EXPECT_EQ(VaccinateUsbDrives(drives_, Remover()), DrivesOutcome::AllDone);
  ExpectVaccinated(second);
}

// --- The computer ------------------------------------------------------------------------------

class ComputerVaccinationTest : public VaccinationTest {
 protected:
  // Every value under the policy key in the machine hive; empty when the key cannot be opened.
  static std::vector<platform::RegistryValue> PolicyValues() {
    platform::RegistryKey key(platform::Hive::LocalMachine);
    std::vector<platform::RegistryValue> values;
    if (key.Open(ComputerVaccinationNames().policyKey)) key.EnumerateValues(values);
    return values;
  }
  static void WritePolicy(quint32 value) {
    platform::RegistryKey key(platform::Hive::LocalMachine);
    // These asserts end only this helper, not the test that called it.
    ASSERT_TRUE(key.Create(ComputerVaccinationNames().policyKey));
    ASSERT_TRUE(key.WriteDword(QStringLiteral("NoDriveTypeAutoRun"), value));
  }
  // The one policy value, when it is a DWORD; 0 otherwise.
  static quint32 PolicyDword() {
    // A second value, another name, or a string type all give 0. So a text "159" never reads as
    // the off value.
    const auto values = PolicyValues();
    if (values.size() != 1 || values[0].name != QStringLiteral("NoDriveTypeAutoRun") ||
        values[0].type != platform::RegistryType::Dword)
      return 0;
    return values[0].dword;
  }
  // GNOME's setting as the tool reads it, independently of the code under test.
  static QString GnomeAutorunNever() {
    // Runs gsettings with a ten-second limit and answers its trimmed output, for example "true".
    // Answers empty when the tool fails to finish or exits non-zero.
    QProcess tool;
    tool.start(QStringLiteral("gsettings"),
               {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.media-handling"), QStringLiteral("autorun-never")});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
  }
  static bool GnomeSchemaInstalled() {
    // Both must hold: gsettings is on PATH, and the key can be read from the schema.
    return !QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() && !GnomeAutorunNever().isEmpty();
  }
  // PATH then names only an empty temporary folder, so gsettings cannot be found.
  void HideGsettings() { environment_.Set("PATH", emptyPath_.path()); }

  QTemporaryDir emptyPath_;
};

// What the vaccination dialog does: the machine's part (the helper's), then the user's own setting.
ChangeOutcome Vaccinate(bool vaccinate) {
  // The user's setting is applied only after the machine part is done. Its own result is ignored,
  // so the answer reflects the machine part alone.
  const ChangeOutcome outcome = machine::SetComputerVaccination(vaccinate);
  if (outcome == ChangeOutcome::Done) SetUserAutorunNever(vaccinate);
  return outcome;
}

QByteArray FileText(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, which looks the same as an empty file; absence is
  // checked with QFileInfo::exists.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ComputerVaccinationTest, ThePolicyValueAndTheMachinesLockedDefaultBothWays) {
  // With gsettings hidden, only the machine's part is checked: the policy DWORD, the key-file
  // default, its lock, and the dconf profile.
  HideGsettings();
  EXPECT_EQ(Vaccinate(true), ChangeOutcome::Done);
  EXPECT_EQ(PolicyDword(), kAutoRunOffValue);
  EXPECT_EQ(FileText(AutorunDefaultFile()), QByteArray("[org/gnome/desktop/media-handling]\nautorun-never=true\n"));
  EXPECT_EQ(FileText(AutorunLockFile()), QByteArray("/org/gnome/desktop/media-handling/autorun-never\n"));
  EXPECT_EQ(FileText(UserProfileFile()), QByteArray("user-db:user\nsystem-db:local\n"));

  EXPECT_EQ(Vaccinate(false), ChangeOutcome::Done);
  EXPECT_EQ(PolicyDword(), kAutoRunOnValue);
  // Switching off removes the default and its lock but keeps the profile.
  EXPECT_FALSE(QFileInfo::exists(AutorunDefaultFile()));
  EXPECT_FALSE(QFileInfo::exists(AutorunLockFile()));
  EXPECT_EQ(FileText(UserProfileFile()), QByteArray("user-db:user\nsystem-db:local\n"));  // kept for others
}

struct ProfileCase {
  const char* name;
  const char* existing;  // nullptr: no profile
  const char* after;
};

void PrintTo(const ProfileCase& profile, std::ostream* out) { *out << profile.name; }

class DconfProfileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(DconfProfileTest, AnExistingProfileIsKeptAndExtended) {
  const ProfileCase& profile = GetParam();
  // The flag separates "no profile" from an empty one. nullptr gives
  // "user-db:user\nsystem-db:local\n", while "" gives only "system-db:local\n".
  EXPECT_EQ(ProfileWithLocalDatabase(profile.existing ? QByteArray(profile.existing) : QByteArray(),
                                     profile.existing != nullptr),
            QByteArray(profile.after));
}

// A profile that already reads the local database is returned unchanged, even when blanks surround
// the line. Otherwise "system-db:local" is appended, adding a missing final newline first. The
// last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Profiles, DconfProfileTest,
    ::testing::Values(ProfileCase{"None", nullptr, "user-db:user\nsystem-db:local\n"},
                      ProfileCase{"ReadsLocalAlready", "user-db:user\nsystem-db:local\nsystem-db:site\n",
                                  "user-db:user\nsystem-db:local\nsystem-db:site\n"},
                      ProfileCase{"WithBlanks", "user-db:user\n  system-db:local  \n", "user-db:user\n  system-db:local  \n"},
                      ProfileCase{"OtherDatabases", "user-db:user\nsystem-db:site", "user-db:user\nsystem-db:site\nsystem-db:local\n"},
                      ProfileCase{"Empty", "", "system-db:local\n"}),
    [](const auto& profile) { return std::string(profile.param.name); });

TEST_F(ComputerVaccinationTest, AProfileOfTheAdministratorsStaysWhatItWasAndReadsTheDefault) {
  HideGsettings();
  // Creates the profile's folder first, because QFile cannot open a file in a folder that does not
  // exist.
  QDir().mkpath(QFileInfo(UserProfileFile()).path());
  QFile profile(UserProfileFile());
  ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
  profile.write("user-db:user\nsystem-db:site\n");
  profile.close();
  EXPECT_EQ(Vaccinate(true), ChangeOutcome::Done);
  // The administrator's lines stay in order, and the local database is added after them.
  EXPECT_EQ(FileText(UserProfileFile()), QByteArray("user-db:user\nsystem-db:site\nsystem-db:local\n"));
}

TEST_F(ComputerVaccinationTest, OnlyTheDword159CountsAsVaccinated) {
  if (!GnomeSchemaInstalled()) GTEST_SKIP() << "gsettings or the GNOME schema is not installed";
  // The desktop side is set first, so the policy value alone decides the state in this loop.
  ASSERT_TRUE(SetUserAutorunNever(true));
  // 0x1009F is 65536 + 159, so it fails only if the whole 32-bit value is compared rather than its
  // low bits.
  for (const quint32 value : {0u, 145u, 158u, 255u, 0x1009Fu}) {
    WritePolicy(value);
    EXPECT_EQ(ReadComputerVaccination(), ComputerVaccinationState::NotVaccinated) << value;
  }
  platform::RegistryKey key(platform::Hive::LocalMachine);
  ASSERT_TRUE(key.Create(ComputerVaccinationNames().policyKey));
  ASSERT_TRUE(key.WriteText(QStringLiteral("NoDriveTypeAutoRun"), QStringLiteral("159")));
  EXPECT_FALSE(IsComputerVaccinated());
  WritePolicy(kAutoRunOffValue);
  EXPECT_TRUE(IsComputerVaccinated());
}

TEST_F(ComputerVaccinationTest, TheVersionGate) {
  struct Gate {
    const char* version;
    bool needed;
  };
  // Only 6.1 and 6.3 need no vaccination. Older versions, 10.0 and text that is not a version all
  // need it.
  for (const Gate& gate : {Gate{"5.1", true}, Gate{"6.0", true}, Gate{"6.1", false}, Gate{"6.3", false},
                           Gate{"10.0", true}, Gate{"not a version", true}}) {
    SCOPED_TRACE(gate.version);
    // Set anew in each case, so IsVaccinationNeeded must read the environment on every call.
    environment_.Set("PYLONDEX_WINVER", QString::fromLatin1(gate.version));
    EXPECT_EQ(IsVaccinationNeeded(), gate.needed);
  }
}

TEST_F(ComputerVaccinationTest, WithoutAdministrativeRightsNothingChanges) {
  HideGsettings();
  WritePolicy(kAutoRunOnValue);
  // Runs the lambda without write rights to the temporary home and the machine hive folder. An
  // empty answer means the change was refused as expected.
  const QString report = testing::RunWithoutWriteRights(home_.Root(), home_.MachineHiveDir(), [] {
    return machine::SetComputerVaccination(true) == ChangeOutcome::Refused ? QString() : QStringLiteral("not refused");
  });
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  // The refused call leaves the policy value as it was and writes no default file.
  EXPECT_EQ(PolicyDword(), kAutoRunOnValue);
  EXPECT_FALSE(QFileInfo::exists(AutorunDefaultFile()));
}

TEST_F(ComputerVaccinationTest, GnomeIsToldNeverToRunMedia) {
  if (!GnomeSchemaInstalled()) GTEST_SKIP() << "gsettings or the GNOME schema is not installed";
  // Starts from the schema's default in the fresh key-file home.
  ASSERT_EQ(GnomeAutorunNever(), QStringLiteral("false"));
  EXPECT_EQ(ReadComputerVaccination(), ComputerVaccinationState::NotVaccinated);
  EXPECT_EQ(Vaccinate(true), ChangeOutcome::Done);
  EXPECT_EQ(GnomeAutorunNever(), QStringLiteral("true"));
  // The keyfile backend writes the user's setting under the temporary config home.
  EXPECT_TRUE(QFile::exists(home_.ConfigHome() + QStringLiteral("/glib-2.0/settings/keyfile")));
  EXPECT_TRUE(IsComputerVaccinated());

  // Switched back on the desktop (no machine database is compiled here): the computer no longer
  // counts as vaccinated for this user.
  QProcess::execute(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.media-handling"),
                                                  QStringLiteral("autorun-never"), QStringLiteral("false")});
  EXPECT_FALSE(IsComputerVaccinated());
  // Vaccinating again sets the user's value back to true.
  EXPECT_EQ(Vaccinate(true), ChangeOutcome::Done);
  EXPECT_EQ(GnomeAutorunNever(), QStringLiteral("true"));

  EXPECT_EQ(Vaccinate(false), ChangeOutcome::Done);
  EXPECT_EQ(GnomeAutorunNever(), QStringLiteral("false"));
  // Switching off turns the policy value back on and the desktop setting back to false.
  EXPECT_EQ(PolicyDword(), kAutoRunOnValue);
  EXPECT_FALSE(IsComputerVaccinated());
}

TEST_F(ComputerVaccinationTest, ASettingThatDoesNotStickIsNotVaccination) {
  if (!GnomeSchemaInstalled()) GTEST_SKIP() << "gsettings or the GNOME schema is not installed";
  // The memory store answers every write and forgets it when the tool ends.
  environment_.Set("GSETTINGS_BACKEND", QStringLiteral("memory"));
  EXPECT_EQ(Vaccinate(true), ChangeOutcome::Done);
  // The machine part is done and the policy is written, yet the state is not vaccinated, because
  // the desktop setting does not hold.
  EXPECT_EQ(PolicyDword(), kAutoRunOffValue);
  EXPECT_FALSE(IsComputerVaccinated());
}

// A policy value that nothing on this desktop reads vaccinates nothing: the state says so.
TEST_F(ComputerVaccinationTest, WithoutGsettingsOrTheSchemaNothingCountsAsVaccinated) {
  // Only the schema is changed; the other names keep their defaults.
  ComputerVaccinationNames unknown;
  unknown.desktopSchema = QStringLiteral("org.morvelhaven.no-such-schema");
  WritePolicy(kAutoRunOffValue);
  // The policy value is the off value, yet with no readable desktop setting the state is
  // NoDesktopSetting.
  EXPECT_EQ(ReadComputerVaccination(unknown), ComputerVaccinationState::NoDesktopSetting);
  // Setting the user's value fails, and no key file is created.
  EXPECT_FALSE(SetUserAutorunNever(true, unknown));
  EXPECT_FALSE(QFile::exists(home_.ConfigHome() + QStringLiteral("/glib-2.0/settings/keyfile")));

  HideGsettings();
  // Hiding gsettings with the default names gives the same state.
  EXPECT_EQ(ReadComputerVaccination(), ComputerVaccinationState::NoDesktopSetting);
  EXPECT_FALSE(IsComputerVaccinated());
}

}  // namespace
}  // namespace pylondex
