/*
 * Sets one key of the "[Desktop Entry]" group by editing the file's lines in place.
 * WriteDesktopEntryKey checks the key, follows a link, locks the folder and reads a bounded head.
 * EditEntry then splits and classifies the lines with KeyFileLines and ParseKeyFileLine. The
 * edited bytes are parsed back with DesktopEntry and written only when the key reads as the
 * requested value.
 */
#include "platform/desktop/desktop_entry_writer.h"

#include <QFileInfo>

#include <vector>

#include "platform/desktop/desktop_entry.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_head.h"

namespace pylondex::platform {

namespace {

// Refuses what would make the new line read as another key or no key: "=" would end the key early,
// brackets belong to localised keys, and code points below 0x20 include the line feed and NUL.
bool IsPlainKey(const QString& key) {
  if (key.isEmpty() || key.front().isSpace() || key.back().isSpace()) return false;
  for (const QChar c : key) {
    if (c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']') || c.unicode() < 0x20) return false;
  }
  return true;
}

// A line's bytes (a carriage return before its line feed included) and whether a line feed ends it.
struct RawLine {
  QByteArray body;
  bool ended = true;
};

// Marks an unended last line so it is written back without a line feed; "A=1\nB=2" gives two
// lines, the second with ended false.
std::vector<RawLine> SplitLines(const QByteArray& bytes) {
  std::vector<RawLine> lines;
  for (const QByteArray& line : KeyFileLines(bytes)) lines.push_back({line, true});
  if (!lines.empty() && !bytes.endsWith('\n')) lines.back().ended = false;
  return lines;
}

QByteArray EditEntry(const QByteArray& old, const QByteArray& key, const QByteArray& entry) {
  std::vector<RawLine> lines = SplitLines(old);
  qsizetype keyAt = -1;        // the key's last line in the group
  qsizetype lastInGroup = -1;  // the group's last line that isn't blank
  bool inGroup = false;
  QByteArray name;
  QByteArray value;
  // Every line is scanned because the group may appear again, so keyAt and lastInGroup end on the
  // last match across all its occurrences.
  for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
    switch (ParseKeyFileLine(lines[i].body, name, value)) {
      case KeyFileLine::Group:
        inGroup = name == kDesktopEntryGroup;
        if (inGroup) lastInGroup = i;
        break;
      case KeyFileLine::Key:
        if (inGroup && name == key) keyAt = i;
        [[fallthrough]];
      case KeyFileLine::Other:
        if (inGroup) lastInGroup = i;
        break;
      case KeyFileLine::Blank:
        break;
    }
  }

  if (keyAt >= 0) {
    // A line that ended in "\r\n" keeps its carriage return.
    const bool carriageReturn = lines[keyAt].body.endsWith('\r');
    lines[keyAt].body = carriageReturn ? entry + '\r' : entry;
  } else {
    if (lastInGroup < 0) {
      // The old last line needs its line feed before a group header can follow it.
      if (!lines.empty()) lines.back().ended = true;
      lines.push_back({QByteArray("[") + kDesktopEntryGroup + ']', true});
      lastInGroup = static_cast<qsizetype>(lines.size()) - 1;
    }
    // Inserting after a line without a line feed would join the two lines.
    lines[lastInGroup].ended = true;
    lines.insert(lines.begin() + lastInGroup + 1, RawLine{entry, true});
  }
  QByteArray result;
  result.reserve(old.size() + entry.size() + 32);
  for (const RawLine& line : lines) {
    result.append(line.body);
    if (line.ended) result.append('\n');
  }
  return result;
}

}  // namespace

bool WriteDesktopEntryKey(const QString& path, const QString& key, const QString& value) {
  if (!IsPlainKey(key)) return false;
  const QString target = FollowLink(path);
  if (target.isEmpty()) return false;
  const FolderLock lock(QFileInfo(target).path());
  if (!lock.IsLocked()) return false;
  QByteArray old;
  // One byte past the limit tells a file of exactly the limit from a larger one that would be cut
  // short.
  const FileHead read = ReadFileHead(target, DesktopEntry::kMaxDesktopEntryBytes + 1, old);
  if (read == FileHead::Unreadable || old.size() > DesktopEntry::kMaxDesktopEntryBytes) return false;
  const QByteArray keyBytes = key.toUtf8();
  const QByteArray edited = EditEntry(old, keyBytes, keyBytes + '=' + EscapeDesktopValue(value).toUtf8());
  // What the desktop will read must be what was asked, or nothing is written.
  DesktopEntry check;
  if (!check.Parse(edited) || check.Value(key) != value) return false;
  return ReplaceFileContents(target, edited);
}

}  // namespace pylondex::platform
