/*
 * Turns the station's settings file into a StationSettings. ReadStationSettings opens the path as
 * a regular file, reads at most kMaxSettingsBytes and hands the bytes to ParseStationSettings,
 * which walks them line by line. Each setting keeps the struct's default until a line whose value
 * passes its check overwrites it, so for a key given twice the later good line wins. A rejected
 * line, an unreadable file or an over-long file adds a message to `problems` and never stops the
 * read.
 */
#include "station/station_settings.h"

#include <algorithm>
#include <cerrno>

#include "platform/files/file_stream.h"

namespace pylondex {

namespace {

// The read buffer is one byte larger than this, so a read that fills it shows the file went past
// the limit.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;
// The upper bound of MountDelay in seconds; at 60 it gives 60000 ms, well inside an int.
constexpr int kMaxMountDelaySeconds = 60;

// Case-insensitive, so "Yes" and "ON" count; on any other word `out` is left untouched and the
// caller's default survives.
bool ParseSwitch(const QString& value, bool& out) {
  const QString lower = value.toLower();
  if (lower == QLatin1String("yes") || lower == QLatin1String("true") || lower == QLatin1String("on") || lower == QLatin1String("1")) {
    out = true;
    return true;
  }
  if (lower == QLatin1String("no") || lower == QLatin1String("false") || lower == QLatin1String("off") || lower == QLatin1String("0")) {
    out = false;
    return true;
  }
  return false;
}

// An absolute path without "." or ".." parts.
bool IsPlainAbsolutePath(const QString& value) {
  // A lone "/" is refused by the size check; repeated slashes pass because the split skips empty
  // parts.
  if (!value.startsWith(QLatin1Char('/')) || value.size() < 2) return false;
  for (const QString& part : value.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".") || part == QLatin1String("..")) return false;
  }
  return true;
}

}  // namespace

StationSettings ParseStationSettings(const QByteArray& text, QStringList& problems) {
  StationSettings settings;
  // Counted from 1 and incremented before any line is skipped, so blank, comment and section lines
  // keep the numbers in messages right.
  int number = 0;
  for (const QByteArray& raw : text.split('\n')) {
    ++number;
    // trimmed also drops the \r a CRLF file leaves at the end of each line.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) continue;  // sections are for the reader's eye
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const auto problem = [&](const QString& what) {
      problems.append(QStringLiteral("line %1: %2").arg(number).arg(what));
    };
    // Covers both a line without '=' (index -1) and one with an empty key such as "=yes" (index
    // 0).
    if (equals <= 0) {
      problem(QStringLiteral("not a setting"));
      continue;
    }
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    // Keys match in any case: "mountsticks = no" sets mountSticks.
    if (key.compare(QLatin1String("Quarantine"), Qt::CaseInsensitive) == 0) {
      if (IsPlainAbsolutePath(value)) {
        settings.quarantine = value;
      } else {
        problem(QStringLiteral("Quarantine must be an absolute path without . or .. in it"));
      }
    } else if (key.compare(QLatin1String("MountSticks"), Qt::CaseInsensitive) == 0) {
      if (!ParseSwitch(value, settings.mountSticks)) problem(QStringLiteral("MountSticks must be yes or no"));
    } else if (key.compare(QLatin1String("SignatureChecks"), Qt::CaseInsensitive) == 0) {
      if (!ParseSwitch(value, settings.signatureChecks)) problem(QStringLiteral("SignatureChecks must be yes or no"));
    } else if (key.compare(QLatin1String("MountDelay"), Qt::CaseInsensitive) == 0) {
      bool ok = false;
      const double seconds = value.toDouble(&ok);
      if (ok && seconds >= 0 && seconds <= kMaxMountDelaySeconds) {
        settings.mountDelayMs = static_cast<int>(seconds * 1000);
      } else {
        problem(QStringLiteral("MountDelay must be a number of seconds from 0 to %1").arg(kMaxMountDelaySeconds));
      }
    } else {
      // An unknown key is reported and the lines after it are still read.
      problem(QStringLiteral("unknown setting %1").arg(key));
    }
  }
  return settings;
}

StationSettings ReadStationSettings(const QString& path, QStringList& problems) {
  platform::FileStream file;
  // Only an errno of ENOENT left by the failed open stays silent; every other failure is reported.
  // Both return the defaults.
  if (!file.OpenRegularForReading(path)) {
    if (errno != ENOENT) problems.append(QStringLiteral("%1 can't be read as a file").arg(path));
    return {};
  }
  // 65537 bytes: a read that returns all of them proves the file is longer than 64 KiB.
  QByteArray text(kMaxSettingsBytes + 1, Qt::Uninitialized);
  const qint64 read = file.Read(text.data(), text.size());
  if (read < 0) {
    problems.append(QStringLiteral("%1 can't be read").arg(path));
    return {};
  }
  if (read > kMaxSettingsBytes) {
    problems.append(QStringLiteral("%1 is longer than %2 bytes; the rest is not read").arg(path).arg(kMaxSettingsBytes));
  }
  // Keeps at most the first 65536 bytes, so an over-long file is still parsed, its last line
  // possibly cut off.
  text.truncate(std::min(read, kMaxSettingsBytes));
  return ParseStationSettings(text, problems);
}

}  // namespace pylondex
