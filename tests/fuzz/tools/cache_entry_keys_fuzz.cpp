// Browser cache entry files of any bytes, read as a Firefox cache2 entry and as a Chromium simple
// cache entry, and the addresses taken from their keys. A key is never longer than the cap and never
// holds a NUL; an address holds no blank.
#include <QByteArray>
#include <QString>

#include "platform/files/folder_handle.h"
#include "tests/fuzz/support/fuzz_check.h"
#include "tests/fuzz/support/scratch_folder.h"
#include "tools/cache_entry_keys.h"

namespace {

void CheckKey(const QByteArray& key) {
  FUZZ_CHECK(key.size() <= pylondex::kMaxCacheKeyBytes && !key.contains('\0'));
}

void CheckAddress(const QString& address) {
  for (const QChar c : address) FUZZ_CHECK(!c.isSpace() && c.isPrint());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto& scratch = pylondex::fuzz::ScratchFolder::Get("cache-entry");
  static const pylondex::platform::FolderHandle folder = pylondex::platform::FolderHandle::OpenPath(scratch.Path());
  scratch.WriteFile(QStringLiteral("entry"), data, size);
  const pylondex::platform::ChildFile file(folder, "entry");
  FUZZ_CHECK(file.IsOpen());

  const QByteArray firefox = pylondex::FirefoxEntryKey(file);
  CheckKey(firefox);
  CheckAddress(pylondex::AddressOfFirefoxKey(firefox));
  const QByteArray chromium = pylondex::ChromiumEntryKey(file);
  CheckKey(chromium);
  CheckAddress(pylondex::AddressOfChromiumKey(chromium));

  // The key parsers on the raw bytes too, where no entry format stands in the way.
  const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  CheckAddress(pylondex::AddressOfFirefoxKey(raw));
  CheckAddress(pylondex::AddressOfChromiumKey(raw));
  return 0;
}
