// Quarantine files of any bytes: the header read through the reader and through the store, the
// plain copy written back and compared with the body decoded here, then a restore, in a scratch
// folder that stands for the home and the desktop. An origin outside that folder is never
// restored to (the target would write wherever the input says); its header is still read.
// The same bytes as a threat: quarantined and written back, they come back the same.
#include <QByteArray>
#include <QDir>
#include <QStringList>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/native_path.h"
#include "quarantine/conversion.h"
#include "quarantine/quarantine_format.h"
#include "quarantine/quarantine_reader.h"
#include "quarantine/store.h"
#include "tests/fuzz/support/fuzz_check.h"
#include "tests/fuzz/support/scratch_folder.h"

namespace {

using namespace pylondex;

constexpr unsigned kBodyOffset = 12;

// The plain bytes that the file's body stands for: after the first line feed unit that follows the
// magic, the low byte of each whole word less the offset.
QByteArray ExpectedBody(const uint8_t* data, size_t size) {
  size_t at = kQuarantineMagicBytes;
  while (at + 2 <= size) {
    const unsigned unit = data[at] | (data[at + 1] << 8);
    at += 2;
    if (unit == '\n') break;
  }
  QByteArray body;
  for (; at + 2 <= size; at += 2) body.append(static_cast<char>(data[at] - kBodyOffset));
  return body;
}

// The bytes of the file at `path`, named the way the program names files (escaped bytes kept).
QByteArray Contents(const QString& path) {
  std::ifstream file(platform::NativePath(path).toStdString(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return QByteArray::fromStdString(bytes);
}

// A restore may go to the origin only inside the scratch folder's "restored/", without a ".." on the way.
bool MayRestoreTo(const QString& origin, const QString& restored) {
  if (!origin.startsWith(QLatin1Char('/'))) return true;  // goes to the desktop, by its name alone
  if (!origin.startsWith(restored + QLatin1Char('/'))) return false;
  return !origin.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto& scratch = fuzz::ScratchFolder::Get("quarantine");
  static const QString restored = scratch.Path() + QStringLiteral("/restored");
  static const QString desktop = scratch.Path() + QStringLiteral("/Desktop");
  static const bool environment = [] {
    qputenv("HOME", scratch.Path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (scratch.Path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (scratch.Path() + QStringLiteral("/data")).toUtf8());
    return true;
  }();
  (void)environment;
  scratch.Empty();
  QDir().mkpath(restored);
  QDir().mkpath(desktop);
  const QString quarantined = scratch.WriteFile(QStringLiteral("copy.qua"), data, size);
  const bool hasMagic = StartsWithQuarantineMagic(reinterpret_cast<const char*>(data), static_cast<qint64>(size));

  QuarantineReader reader;
  QString origin;
  const bool readable = reader.ReadOriginOf(quarantined, origin);
  FUZZ_CHECK(!readable || hasMagic);
  FUZZ_CHECK(origin.size() <= kMaxOriginUnits && !origin.contains(QChar(u'\r')) && !origin.contains(QChar(0)));
  QString storeOrigin;
  FUZZ_CHECK(ReadQuarantineOrigin(quarantined, storeOrigin) == readable && storeOrigin == origin);

  const QString plain = scratch.Path() + QStringLiteral("/plain");
  const int converted = WritePlainCopy(quarantined, plain);
  FUZZ_CHECK(converted == (hasMagic ? convert::kWritten : convert::kNotQuarantineFile));
  const QByteArray expected = ExpectedBody(data, size);
  if (converted == convert::kWritten) FUZZ_CHECK(Contents(plain) == expected);

  if (readable && MayRestoreTo(origin, restored)) {
    const int restore = RestoreQuarantinedFile(quarantined);
    if (restore == restore::kToOrigin) FUZZ_CHECK(Contents(origin) == expected);
    if (restore == restore::kToDesktop) {
      const QString name = origin.mid(origin.lastIndexOf(QLatin1Char('/')) + 1);
      FUZZ_CHECK(Contents(desktop + QLatin1Char('/') + name) == expected);
    }
  }

  const QString threat = scratch.WriteFile(QStringLiteral("threat.exe"), data, size);
  const QString copy = scratch.Path() + QStringLiteral("/threat.exe.qua");
  const int quarantinedResult = ConvertQuarantineFile(threat, copy, true);
  FUZZ_CHECK(quarantinedResult == (hasMagic ? convert::kAlreadyQuarantined : convert::kWritten));
  if (quarantinedResult == convert::kWritten) {
    const QString back = scratch.Path() + QStringLiteral("/threat.back");
    FUZZ_CHECK(ConvertQuarantineFile(back, copy, false) == convert::kWritten);
    FUZZ_CHECK(Contents(back) == QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QString copyOrigin;
    FUZZ_CHECK(ReadQuarantineOrigin(copy, copyOrigin) && copyOrigin == threat);
  }
  return 0;
}
