/*
 * Turns mountinfo text into MountEntry records. ReadMountTable reads the whole file and hands it
 * to ParseMountInfo, which splits each line into blank-separated fields, finds the "-" separator
 * after the optional fields, and keeps device number, root, mount point, file system type and
 * source with their octal escapes undone. Lines that don't fit are dropped silently.
 */
#include "platform/drives/mount_table.h"

#include <QFile>
#include <QList>

namespace pylondex::platform {

namespace {

// mountinfo escapes blanks, tabs, new lines and backslashes as \ooo.
QString Unescape(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    const char c = field[i];
    // Only a backslash followed by three octal digits, the first 0 to 3, is an escape, so the
    // value fits one byte: \040 gives 32, a blank. Any other backslash is copied as is.
    if (c == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out.append(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
      i += 3;
    } else {
      out.append(c);
    }
  }
  // Decoding after unescaping lets escaped bytes join into multibyte UTF-8 characters.
  return QString::fromUtf8(out);
}

bool ParseDeviceNumber(const QByteArray& field, unsigned& major, unsigned& minor) {
  const qsizetype colon = field.indexOf(':');
  // colon <= 0 rejects both a missing colon and an empty major such as ":3".
  if (colon <= 0) return false;
  bool okMajor = false;
  bool okMinor = false;
  major = field.left(colon).toUInt(&okMajor);
  minor = field.mid(colon + 1).toUInt(&okMinor);
  return okMajor && okMinor;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(const QByteArray& text) {
  std::vector<MountEntry> entries;
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    qsizetype separator = -1;
    // Fields 0 to 5 are fixed, so the search starts at 6; the first "-" ends the optional fields.
    for (qsizetype i = 6; i < fields.size(); ++i) {
      if (fields[i] == "-") {
        separator = i;
        break;
      }
    }
    // Type and source must follow the separator; a blank line, such as the one after the final
    // newline, has a single field and is skipped here.
    if (separator < 0 || separator + 2 >= fields.size()) continue;
    MountEntry entry;
    if (!ParseDeviceNumber(fields[2], entry.major, entry.minor)) continue;
    entry.root = Unescape(fields[3]);
    entry.mountPoint = Unescape(fields[4]);
    entry.fsType = Unescape(fields[separator + 1]);
    entry.source = Unescape(fields[separator + 2]);
    if (!entry.mountPoint.startsWith(QLatin1Char('/'))) continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<MountEntry> ReadMountTable(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // mountinfo is a proc file without a size: read until the end.
  return ParseMountInfo(file.readAll());
}

}  // namespace pylondex::platform
