/*
 * Turns drive bitmasks into strings of drive letters and keeps one shared list of USB drive
 * letters. Bit i of a mask stands for the letter 'A' + i, for up to 26 letters. EnumerateUsbDrives
 * collects removable drives and, unless PlatformKind is 2, fixed drives on the USB bus; the prune
 * and merge helpers keep only letters that are still removable or fixed. UsbDriveList wraps one
 * such string behind a mutex, so each of its calls sees and changes it whole.
 */
#include "platform/usb_drives.h"

#include "platform/drive_table.h"
#include "platform/platform_report.h"

namespace pylondex {

using platform::DriveTable;
using platform::DriveType;

namespace {
constexpr int kLetters = 26;
QChar LetterAt(int index) { return QChar(static_cast<char16_t>(u'A' + index)); }
bool IsRemovableOrFixed(DriveType type) { return type == DriveType::Removable || type == DriveType::Fixed; }
}  // namespace

int PlatformKind() {
  const platform::PlatformReport report = platform::CurrentPlatformReport();
  if (!report.available) return 0;
  // Two report ids map to kinds 1 and 2; any other id, or an unavailable report, gives 0.
  if (report.platformId == 2) return 1;
  if (report.platformId == 1) return 2;
  return 0;
}

QString EnumerateUsbDrives() {
  DriveTable& drives = DriveTable::System();
  const quint32 mask = drives.LogicalDrives();
  QString letters;
  // The loop ends once no higher bit is set: for mask 0b101 it checks A, skips B and checks C.
  for (int i = 0; i < kLetters && (mask >> i) != 0; ++i) {
    if (!(mask & (1u << i))) continue;
    const QChar letter = LetterAt(i);
    switch (drives.TypeOf(letter)) {
      case DriveType::Removable:
        if (letter != QLatin1Char('A')) letters.append(letter);  // A is the floppy drive
        break;
      case DriveType::Fixed:
        if (PlatformKind() != 2 && drives.IsUsbBus(letter)) letters.append(letter);
        break;
      default:
        break;
    }
  }
  return letters;
}

QString LettersFromUnitMask(quint32 mask) {
  DriveTable& drives = DriveTable::System();
  QString letters;
  // The mask is shifted each step, so bit 0 is always the current letter; mask 0x14 gives C and E
  // when both are removable or fixed.
  for (int i = 0; i < kLetters && mask != 0; ++i, mask >>= 1) {
    if ((mask & 1u) && IsRemovableOrFixed(drives.TypeOf(LetterAt(i)))) letters.append(LetterAt(i));
  }
  return letters;
}

void PruneUsbDriveList(QString& list) {
  if (list.isEmpty()) return;
  DriveTable& drives = DriveTable::System();
  QString kept;
  for (const QChar letter : std::as_const(list)) {
    if (IsRemovableOrFixed(drives.TypeOf(letter))) kept.append(letter);
  }
  list = kept;
}

void MergeIntoUsbDriveList(QString& list, const QString& letters) {
  if (letters.isEmpty()) return;
  PruneUsbDriveList(list);
  // An empty list after pruning takes the new letters as given; otherwise each new letter is
  // appended once, after the letters already there.
  if (list.isEmpty()) {
    list = letters;
    return;
  }
  for (const QChar letter : letters) {
    if (!list.contains(letter)) list.append(letter);
  }
}

UsbDriveList& UsbDriveList::Shared() {
  static UsbDriveList list;
  return list;
}

QString UsbDriveList::PrunedCopy() {
  std::lock_guard lock(lock_);
  // The pruned list is written back, so later copies see it as well.
  PruneUsbDriveList(letters_);
  return letters_;
}

QString UsbDriveList::Copy() {
  std::lock_guard lock(lock_);
  return letters_;
}

void UsbDriveList::Merge(const QString& letters) {
  std::lock_guard lock(lock_);
  MergeIntoUsbDriveList(letters_, letters);
}

void UsbDriveList::Replace(const QString& letters) {
  std::lock_guard lock(lock_);
  letters_ = letters;
}

}  // namespace pylondex
