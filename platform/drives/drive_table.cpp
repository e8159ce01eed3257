/*
 * Keeps a letter-to-volume table built from the mount table and sysfs. Each refresh reads every
 * mount, classifies it (reusing the previous pass's answer for an unchanged mount), collapses the
 * mounts of one device number into one drive, then lets surviving drives keep their letters, drops
 * vanished ones and gives new ones free letters, marking them in an arrival mask. Every method
 * here except the constructor takes the one mutex; LogicalDrives and TypeOf refresh first, while
 * IsUsbBus, RootOf and Drives answer from the last refresh.
 */
#include "platform/drives/drive_table.h"

#include <algorithm>

#include "platform/drives/mount_table.h"

namespace pylondex::platform {

namespace {

// Letters are handed out from C, where users expect their drives to begin; A and B, the floppy
// letters, come last.
constexpr char16_t kLetterOrder[] = u"CDEFGHIJKLMNOPQRSTUVWXYZBA";

// 'A' is bit 0, so 'C' gives 1 << 2 = 4; drives_ only ever holds letters from 'A' to 'Z'.
quint32 Bit(QChar letter) { return 1u << (letter.unicode() - u'A'); }

}  // namespace

DriveTable::DriveTable(QString mountInfoPath, QString sysfsRoot)
    : mountInfoPath_(std::move(mountInfoPath)), sysfsRoot_(std::move(sysfsRoot)) {}

void DriveTable::Refresh() {
  std::lock_guard lock(mutex_);
  RefreshLocked();
}

void DriveTable::RefreshLocked() {
  const std::vector<MountEntry> mounts = ReadMountTable(mountInfoPath_);

  struct Present {
    Drive drive;
    bool wholeFileSystem;
  };
  // Per device number, the mount chosen in this pass to stand for the volume.
  std::map<Key, Present> present;
  std::vector<Key> order;  // mount-table order of first appearance
  // Rebuilt from scratch each pass, so classes_ afterwards caches only the mounts present now.
  std::map<QString, VolumeClass> classes;
  for (const MountEntry& entry : mounts) {
    const QString classKey = QStringLiteral("%1:%2 %3 %4").arg(entry.major).arg(entry.minor).arg(entry.source, entry.fsType);
    auto known = classes_.find(classKey);
    // The cached answer is reused only when device number, source and file system type all match a
    // mount of the last pass; anything else is read from sysfs again.
    const VolumeClass volume = known != classes_.end() ? known->second : ClassifyVolume(sysfsRoot_, entry);
    classes.emplace(classKey, volume);
    if (volume.kind == VolumeKind::NotADrive) continue;

    const Key key{entry.major, entry.minor};
    const bool whole = entry.root == QLatin1String("/");
    // A later mount replaces an earlier one only when it shows "/" and the earlier did not: a bind
    // of "/sub" seen first gives way to a later "/" mount, yet the device keeps its
    // first-appearance place in order.
    auto it = present.find(key);
    // Of several mounts of one volume, the first that shows the whole file system is its root.
    if (it != present.end() && (it->second.wholeFileSystem || !whole)) continue;
    Drive drive;
    drive.root = entry.mountPoint;
    drive.type = volume.kind == VolumeKind::Removable ? DriveType::Removable : DriveType::Fixed;
    drive.usb = volume.usb;
    drive.major = entry.major;
    drive.minor = entry.minor;
    if (it == present.end()) order.push_back(key);
    present[key] = Present{drive, whole};
  }
  // Moved in only after the loop, because the loop still reads the old cache.
  classes_ = std::move(classes);

  // Volumes gone free their letters; those still there keep them (and follow a new mount point).
  for (auto it = drives_.begin(); it != drives_.end();) {
    auto now = present.find(it->first);
    if (now == present.end()) {
      it = drives_.erase(it);
      continue;
    }
    const QChar letter = it->second.letter;
    // Root, type and bus come from this pass, the letter is put back; erasing from present leaves
    // only new volumes in it.
    it->second = now->second.drive;
    it->second.letter = letter;
    present.erase(now);
    ++it;
  }

  // New volumes, USB first, each group in mount-table order.
  std::vector<Drive> arriving;
  for (const Key& key : order) {
    auto it = present.find(key);
    if (it != present.end()) arriving.push_back(it->second.drive);
  }
  // A stable sort with "USB before non-USB" keeps mount-table order inside each group.
  std::stable_sort(arriving.begin(), arriving.end(), [](const Drive& a, const Drive& b) { return a.usb && !b.usb; });
  for (Drive& drive : arriving) {
    const std::optional<QChar> letter = FreeLetterLocked();
    if (!letter) break;  // more than 26 volumes: the rest go without a letter
    drive.letter = *letter;
    // Arrival bits pile up over refreshes until TakeArrivals clears them.
    arrivals_ |= Bit(*letter);
    drives_[Key{drive.major, drive.minor}] = drive;
  }
}

std::optional<QChar> DriveTable::FreeLetterLocked() const {
  quint32 used = 0;
  for (const auto& [key, drive] : drives_) used |= Bit(drive.letter);
  // The literal's terminating NUL is an element too, hence the letter != 0 test.
  for (const char16_t letter : kLetterOrder) {
    if (letter != 0 && !(used & Bit(QChar(letter)))) return QChar(letter);
  }
  return std::nullopt;
}

quint32 DriveTable::LogicalDrives() {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  quint32 mask = 0;
  // C and E present give 0b10100 = 20.
  for (const auto& [key, drive] : drives_) mask |= Bit(drive.letter);
  return mask;
}

DriveType DriveTable::TypeOf(QChar letter) {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  for (const auto& [key, drive] : drives_) {
    if (drive.letter == letter) return drive.type;
  }
  return DriveType::NoRootDir;
}

// Answers from the last refresh only.
bool DriveTable::IsUsbBus(QChar letter) const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, drive] : drives_) {
    if (drive.letter == letter) return drive.usb;
  }
  return false;
}

QString DriveTable::RootOf(QChar letter) const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, drive] : drives_) {
    if (drive.letter == letter) return drive.root;
  }
  return {};
}

std::vector<Drive> DriveTable::Drives() const {
  std::lock_guard lock(mutex_);
  std::vector<Drive> result;
  for (const auto& [key, drive] : drives_) result.push_back(drive);
  // Sorting by character code puts A and B before C, though they are handed out last.
  std::sort(result.begin(), result.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  return result;
}

quint32 DriveTable::TakeArrivals() {
  std::lock_guard lock(mutex_);
  const quint32 arrivals = arrivals_;
  arrivals_ = 0;
  return arrivals;
}

}  // namespace pylondex::platform
