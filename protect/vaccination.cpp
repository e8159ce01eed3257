#include "protect/vaccination.h"

#include <QStringEncoder>

#include <cerrno>
#include <functional>
#include <optional>

#include "platform/desktop/gsettings.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/usb_drives.h"
#include "platform/files/file_api.h"
#include "platform/files/file_on_drive.h"
#include "platform/files/file_stream.h"
#include "platform/files/folder_on_drive.h"
#include "platform/files/native_path.h"
#include "platform/platform_report.h"
#include "platform/registry/registry.h"
#include "res/strings.h"
#include "res/text_ids.h"

namespace pylondex {

namespace {

using platform::FolderOnDrive;
using EntryKind = platform::FolderOnDrive::EntryKind;

QString DesktopWord(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }


// The name without the "/" and the dots at its end: the entry FAT drivers make of a name that ends
// in dots, as the drive's own system does.
QString WithoutTrailingDots(QString name) {
  while (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('.'))) name.chop(1);
  return name;
}

// The sub-folder's name goes to the file system as it is, dots and all; which entry that makes is
// the file system's. One that refuses the name (ntfs-3g mounted with windows_names) gets the name
// without the dots, the one FAT makes of it.
void MakeSubfolderAsNamed(FolderOnDrive& folder, const QString& name) {
  if (folder.MakeFolder(name) == EINVAL) folder.MakeFolder(WithoutTrailingDots(name));
}

// Removes an empty sub-folder by the name it was made with, or by the name the file system made of
// it (a drive vaccinated on FAT keeps it without the dots). A folder that holds anything stays.
void RemoveSubfolderAsNamed(FolderOnDrive& folder, const QString& name) {
  const int error = folder.RemoveFolder(name);
  if (error == ENOENT || error == EINVAL) folder.RemoveFolder(WithoutTrailingDots(name));
}

// What stands at the root under the folder's name but is not a folder goes: an autorun file through
// the quarantine, a link, FIFO or device by that name as it is (the entry itself, never what a link
// points to). True when it is gone.
bool RemoveNonFolder(FolderOnDrive& rootFolder, const QString& name, EntryKind kind, const AutorunFileRemover& removeFile) {
  switch (kind) {
    case EntryKind::File:
      return removeFile(rootFolder.Path(), platform::JoinPath(rootFolder.Path(), name));
    case EntryKind::Special:
      return rootFolder.RemoveEntry(name) == 0;
    case EntryKind::None:
      return true;
    default:
      return false;
  }
}

// "ReadMe.txt" only when it holds exactly what vaccination wrote: a file the user wrote or changed
// there is theirs and stays.
void RemoveOwnReadMe(const FolderOnDrive& folder, const QString& root) {
  const QByteArray expected = ReadMeContent();
  platform::FileOnDrive file;
  platform::FileStream stream;
  if (!file.Open(root, platform::JoinPath(folder.Path(), ReadMeName())) || !file.OpenForReading(stream)) return;
  QByteArray content(expected.size() + 1, Qt::Uninitialized);
  const qint64 read = stream.Read(content.data(), content.size());
  stream.Close();
  if (read != expected.size() || content.left(read) != expected) return;
  file.SetAttributes(platform::attr::kNormal);
  file.Remove();
}

bool WriteReadMe(const FolderOnDrive& folder) {
  const QByteArray content = ReadMeContent();
  platform::FileStream stream;
  return stream.CreateNewIn(folder.Descriptor(), platform::NativePath(ReadMeName()),
                            platform::NewFilePermissions::kUserDefault) &&
         stream.Write(content.constData(), content.size()) && stream.SyncAndClose();
}

// Runs `act` on the root of every attached USB drive, in the list's order.
DrivesOutcome ForEveryUsbDrive(UsbDriveList& list, const std::function<bool(const QString& root)>& act) {
  const QString letters = list.PrunedCopy();
  if (letters.isEmpty()) return DrivesOutcome::NoDrive;
  const platform::DriveTable& drives = list.Drives();
  bool allDone = true;
  for (const QChar letter : letters) {
    const QString root = drives.RootOf(letter);
    const bool done = !root.isEmpty() && act(root);
    allDone = allDone && done;
  }
  return allDone ? DrivesOutcome::AllDone : DrivesOutcome::SomeFailed;
}

}  // namespace

QByteArray ReadMeContent() {
  QStringEncoder encoder(QStringEncoder::Utf16LE);  // no byte-order mark
  return encoder(LoadString(text::kVaccineReadMe));
}

bool IsVaccinationNeeded() {
  const platform::PlatformReport report = platform::CurrentPlatformReport();
  if (!report.available) return true;
  return !(report.major >= 6 && report.minor >= 1);
}

ComputerVaccinationState ReadComputerVaccination(const ComputerVaccinationNames& names) {
  // What the desktop does for this user counts; a policy value that nothing on Linux reads does not
  // vaccinate anything by itself.
  const std::optional<QString> desktop = platform::ReadDesktopSetting(names.desktopSchema, names.desktopKey);
  if (!desktop) return ComputerVaccinationState::NoDesktopSetting;
  platform::RegistryKey key(platform::Hive::LocalMachine);
  quint32 value = 0;
  if (!key.Open(names.policyKey, platform::RegistryAccess::Read) || !key.ReadDword(names.policyValue, value)) value = 0;
  return value == kAutoRunOffValue && *desktop == DesktopWord(true) ? ComputerVaccinationState::Vaccinated
                                                                    : ComputerVaccinationState::NotVaccinated;
}

bool SetUserAutorunNever(bool never, const ComputerVaccinationNames& names) {
  if (!platform::ReadDesktopSetting(names.desktopSchema, names.desktopKey)) return false;
  // Under the machine's lock the user's own value can't change, and need not: the default holds.
  return platform::WriteDesktopSetting(names.desktopSchema, names.desktopKey, DesktopWord(never));
}

bool VaccinateDrive(const QString& root, const AutorunFileRemover& removeFile) {
  FolderOnDrive rootFolder;
  if (!rootFolder.OpenRoot(root)) return false;
  const QString found = rootFolder.FindName(AutorunFolderName());
  if (!found.isEmpty()) {
    const EntryKind kind = rootFolder.KindOf(found);
    if (kind == EntryKind::Folder) return true;  // vaccinated already: left as it is
    if (!RemoveNonFolder(rootFolder, found, kind, removeFile)) return false;
  }
  if (rootFolder.MakeFolder(AutorunFolderName()) != 0) return false;
  FolderOnDrive folder;
  if (!folder.OpenSubfolder(rootFolder, AutorunFolderName())) return false;
  folder.SetAttributes(platform::attr::kHidden);
  MakeSubfolderAsNamed(folder, ImmunityFolderName());
  return WriteReadMe(folder);
}

bool UnvaccinateDrive(const QString& root, const AutorunFileRemover& removeFile) {
  FolderOnDrive rootFolder;
  if (!rootFolder.OpenRoot(root)) return false;
  const QString found = rootFolder.FindName(AutorunFolderName());
  if (found.isEmpty()) return true;
  const EntryKind kind = rootFolder.KindOf(found);
  if (kind != EntryKind::Folder) return RemoveNonFolder(rootFolder, found, kind, removeFile);
  FolderOnDrive folder;
  if (!folder.OpenSubfolder(rootFolder, found)) return false;
  folder.SetAttributes(platform::attr::kNormal);
  RemoveSubfolderAsNamed(folder, LegacyFolderName());
  RemoveSubfolderAsNamed(folder, ImmunityFolderName());
  RemoveOwnReadMe(folder, root);
  return rootFolder.RemoveFolder(found) == 0;
}

DrivesOutcome VaccinateUsbDrives(UsbDriveList& drives, const AutorunFileRemover& removeFile) {
  return ForEveryUsbDrive(drives, [&](const QString& root) { return VaccinateDrive(root, removeFile); });
}

DrivesOutcome RemoveUsbVaccination(UsbDriveList& drives, const AutorunFileRemover& removeFile) {
  return ForEveryUsbDrive(drives, [&](const QString& root) { return UnvaccinateDrive(root, removeFile); });
}

}  // namespace pylondex
