#include "protect/passwords.h"

#include "platform/codepage.h"
#include "platform/registry.h"
#include "protect/md5.h"

namespace pylondex {

namespace {

constexpr qsizetype kDigestLength = 32;
constexpr qsizetype kDigestCapacity = 100;

}  // namespace

bool PasswordDigest(const QString& password, QString& digest) {
  // A NUL would end the text early and let a shorter password stand for this one.
  if (password.isEmpty() || password.size() > kMaxPasswordLength || password.contains(QChar(0))) return false;
  const QByteArray bytes = platform::EncodeAnsi(password);
  Md5Digest md5;
  if (!md5.HashText(bytes.constData())) return false;
  const QString hex = md5.HexDigest();
  if (hex.isEmpty()) return false;
  digest = hex.toUpper();
  return true;
}

bool ReadPasswordDigest(QString& digest, const RegistrySettingNames& names) {
  QString stored;
  ReadRegistrySetting(NoneText(), names.keyPath, names.subKey, names.passwordValue, stored, kDigestCapacity);
  if (stored == NoneText() || stored.size() != kDigestLength) {
    digest.clear();
    return false;
  }
  digest = stored;
  return true;
}

bool IsPasswordSet(const RegistrySettingNames& names) {
  QString digest;
  return ReadPasswordDigest(digest, names);
}

bool StorePassword(const QString& password, const RegistrySettingNames& names) {
  QString digest;
  return PasswordDigest(password, digest) &&
         WriteRegistrySetting(names.keyPath, names.passwordValue, names.subKey, digest);
}

bool VerifyPassword(const QString& typed, const RegistrySettingNames& names) {
  QString stored;
  QString digest;
  return ReadPasswordDigest(stored, names) && PasswordDigest(typed, digest) && stored == digest;
}

bool ProbeAdminRights() {
  platform::RegistryKey key(platform::Hive::LocalMachine);
  return key.Create(QStringLiteral("Software\\morvelhavenlab"));
}

}  // namespace pylondex
