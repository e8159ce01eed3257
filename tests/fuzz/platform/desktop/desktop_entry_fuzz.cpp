// The desktop entry reader on a file of any bytes: the keys the start-up list reads, localised and
// plain, booleans and lists. Each value, escaped the way an entry is written and read back from a
// file, is the same; and setting Hidden in the file makes it read as true.
#include <QStringList>

#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/desktop_entry_writer.h"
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
  entry.Boolean(QStringLiteral("Hidden"));
  entry.List(QStringLiteral("OnlyShowIn"));
  entry.Text(QStringLiteral("TryExec"));
  for (const QString& locale : locales) entry.LocaleValue(QStringLiteral("Name"), locale);

  const QString name = entry.Value(QStringLiteral("Name"));
  const QString command = entry.Value(QStringLiteral("Exec"));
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
  FUZZ_CHECK(reread.Boolean(QStringLiteral("Hidden")) == true);

  if (pylondex::platform::WriteDesktopEntryKey(path, QStringLiteral("Hidden"), QStringLiteral("true"))) {
    DesktopEntry hidden;
    FUZZ_CHECK(hidden.Read(path) && hidden.Boolean(QStringLiteral("Hidden")) == true);
  }
  return 0;
}
