/*
 * Decides which drive letters count as USB drives, from the type and bus the DriveTable reports,
 * and keeps the USB service's letter list in step with that table. The free functions work on a
 * list whose lock the caller holds; UsbDriveList wraps them in its own mutex. Each IsUsbDrive
 * check through TypeOf refreshes the drive table, and UsbDriveList holds its lock while the table
 * takes its own mutex, so the order is list lock, then table lock.
 */
#include "platform/drives/usb_drives.h"

#include "platform/drives/drive_table.h"
#include "platform/platform_report.h"

namespace pylondex {

using platform::DriveTable;
using platform::DriveType;

namespace {
constexpr int kLetters = 26;
// 0 gives 'A', 25 gives 'Z'.
QChar LetterAt(int index) { return QChar(static_cast<char16_t>(u'A' + index)); }

// A removable drive, or a fixed one on the USB bus (a USB hard disk). An internal disk is never a
// USB drive, whenever it is mounted: a dual-boot user's Windows partition is not to be touched.
bool IsUsbDrive(DriveTable& drives, QChar letter, DriveType type, int platformKind) {
  switch (type) {
    case DriveType::Removable:
      return true;
    case DriveType::Fixed:
      // A fixed drive counts only when the platform kind isn't 2 and the table's bus test says
      // USB.
      return platformKind != 2 && drives.IsUsbBus(letter);
    default:
      return false;
  }
}
bool IsUsbDrive(DriveTable& drives, QChar letter) {
  return IsUsbDrive(drives, letter, drives.TypeOf(letter), PlatformKind(platform::CurrentPlatformReport()));
}
}  // namespace

int PlatformKind(const platform::PlatformReport& report) {
  // An unavailable report, or an id other than the two handled, gives 0.
  if (!report.available) return 0;
  if (report.platformId == 2) return 1;
  if (report.platformId == 1) return 2;
  return 0;
}

QString EnumerateUsbDrives(DriveTable& drives) { return EnumerateUsbDrives(drives, platform::CurrentPlatformReport()); }

QString EnumerateUsbDrives(DriveTable& drives, const platform::PlatformReport& report) {
  const int platformKind = PlatformKind(report);
  const quint32 mask = drives.LogicalDrives();
  QString letters;
  // Stops once no higher bit is set: mask 0b10100 (C and E) looks at bits 0 to 4 only.
  for (int i = 0; i < kLetters && (mask >> i) != 0; ++i) {
    if (!(mask & (1u << i))) continue;
    const QChar letter = LetterAt(i);
    const DriveType type = drives.TypeOf(letter);
    // A removable A is left out here, while LettersFromUnitMask keeps it.
    if (letter == QLatin1Char('A') && type == DriveType::Removable) continue;  // the floppy drive
    if (IsUsbDrive(drives, letter, type, platformKind)) letters.append(letter);
  }
  return letters;
}

QString LettersFromUnitMask(DriveTable& drives, quint32 mask) {
  QString letters;
  // Shifting consumes the mask, so the loop ends when no bit remains.
  for (int i = 0; i < kLetters && mask != 0; ++i, mask >>= 1) {
    if ((mask & 1u) && IsUsbDrive(drives, LetterAt(i))) letters.append(LetterAt(i));
  }
  return letters;
}

void PruneUsbDriveList(DriveTable& drives, QString& list) {
  if (list.isEmpty()) return;
  QString kept;
  // Every letter is checked again against the refreshed table; the kept ones stay in their order.
  for (const QChar letter : std::as_const(list)) {
    if (IsUsbDrive(drives, letter)) kept.append(letter);
  }
  list = kept;
}

void MergeIntoUsbDriveList(DriveTable& drives, QString& list, const QString& letters) {
  if (letters.isEmpty()) return;
  PruneUsbDriveList(drives, list);
  // An emptied list takes `letters` as given; otherwise only letters not yet held are appended, so
  // arrival order holds.
  if (list.isEmpty()) {
    list = letters;
    return;
  }
  for (const QChar letter : letters) {
    if (!list.contains(letter)) list.append(letter);
  }
}

QString UsbDriveList::PrunedCopy() {
  std::lock_guard lock(lock_);
  // The pruned list is written back, not only returned.
  PruneUsbDriveList(drives_, letters_);
  return letters_;
}

QString UsbDriveList::Copy() {
  std::lock_guard lock(lock_);
  return letters_;
}

void UsbDriveList::Merge(const QString& letters) {
  std::lock_guard lock(lock_);
  MergeIntoUsbDriveList(drives_, letters_, letters);
}

void UsbDriveList::Replace(const QString& letters) {
  std::lock_guard lock(lock_);
  letters_ = letters;
}

}  // namespace pylondex
