// The desktop entry reader on a file of any bytes: the keys the start-up list reads, localised and
// plain. Each value, escaped the way an entry is written and read back from a file, is the same.
#include <QStringList>

#include "platform/desktop_entry.h"
#include "tests/fuzz/support/fuzz_check.h"
#include "tests/fuzz/support/scratch_folder.h"

using pylondex::platform::DesktopEntry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto& scratch = pylondex::fuzz::ScratchFolder::Get("desktop-entry");
  static const QStringList locales = {QStringLiteral("ar"), QStringLiteral("ar_EG.UTF-8@latin"), QString(),
                                      QStringLiteral("_@")};
  const QString path = scratch.WriteFile(QStringLiteral("entry.desktop"), data, size);
  DesktopEntry entry;
  if (!entry.Read(path)) return 0;
  entry.IsTrue(QStringLiteral("Hidden"));
  for (const QString& locale : locales) entry.LocaleValue(QStringLiteral("Name"), locale);

  const QString name = entry.Value(QStringLiteral("Name"));
  const QString command = entry.Value(QStringLiteral("Exec"));
  // Text that UTF-8 can't hold (a lone surrogate of a UTF-16 file) can't come back the same.
  if (!name.isValidUtf16() || !command.isValidUtf16()) return 0;
  const QByteArray written = (QStringLiteral("[Desktop Entry]\nName=") + pylondex::platform::EscapeDesktopValue(name) +
                              QStringLiteral("\nExec=") + pylondex::platform::EscapeDesktopValue(command) +
                              QStringLiteral("\nHidden=true\n"))
                                 .toUtf8();
  const QString again = scratch.WriteFile(QStringLiteral("again.desktop"),
                                          reinterpret_cast<const uint8_t*>(written.constData()),
                                          static_cast<size_t>(written.size()));
  DesktopEntry reread;
  FUZZ_CHECK(reread.Read(again));
  FUZZ_CHECK(reread.Value(QStringLiteral("Name")) == name);
  FUZZ_CHECK(reread.Value(QStringLiteral("Exec")) == command);
  FUZZ_CHECK(reread.IsTrue(QStringLiteral("Hidden")));
  return 0;
}
