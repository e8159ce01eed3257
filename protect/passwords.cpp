/*
 * Turns the protection password into its stored form and checks typed text against that form,
 * using the password hive of the registry. PasswordDigest encodes the text in the ANSI code page,
 * hashes it with Md5Digest and upper-cases the 32 hex digits. StorePassword writes that digest,
 * and VerifyPassword computes the digest of the typed text and compares it with what
 * ReadPasswordDigest finds. A stored value counts only when it has exactly 32 characters.
 * MovePasswordDigestOutOfMachineHive carries a digest from the machine hive across, and
 * ProbeAdminRights tests write access to the machine hive.
 */
#include "protect/passwords.h"

#include "platform/registry/codepage.h"
#include "platform/registry/registry.h"
#include "protect/md5.h"

namespace pylondex {

namespace {

constexpr qsizetype kDigestLength = 32;
// The read buffer is longer than a digest. A longer stored value is then read past 32 characters
// and fails the length check, instead of being cut to a length that looks valid.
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
  // Upper case matches the stored form, and the comparison in VerifyPassword pays attention to
  // letter case.
  digest = hex.toUpper();
  return true;
}

bool ReadPasswordDigest(QString& digest, const RegistrySettingNames& names) {
  QString stored;
  ReadRegistrySetting(NoneText(), names.keyPath, names.subKey, names.passwordValue, stored, kDigestCapacity,
                      platform::Hive::Password);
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
         WriteRegistrySetting(names.keyPath, names.passwordValue, names.subKey, digest, platform::Hive::Password);
}

bool MovePasswordDigestOutOfMachineHive(const RegistrySettingNames& names) {
  const QString path = names.keyPath + QLatin1Char('\\') + names.subKey;
  platform::RegistryKey machine(platform::Hive::LocalMachine);
  QString old;
  // A machine-hive key or value that can't be opened or read means there is nothing to move, which
  // counts as success.
  if (!machine.Open(path, platform::RegistryAccess::Write) || !machine.ReadText(names.passwordValue, old)) return true;
  // A digest stored already wins over an older one left behind.
  QString current;
  // An old value of the wrong length is not copied, but it is still deleted below.
  if (!ReadPasswordDigest(current, names) && old.size() == kDigestLength &&
      !WriteRegistrySetting(names.keyPath, names.passwordValue, names.subKey, old, platform::Hive::Password))
    return false;
  return machine.DeleteValue(names.passwordValue);
}

bool VerifyPassword(const QString& typed, const RegistrySettingNames& names) {
  QString stored;
  QString digest;
  // When no digest is stored, the answer is false before the typed text is hashed.
  return ReadPasswordDigest(stored, names) && PasswordDigest(typed, digest) && stored == digest;
}

bool ProbeAdminRights() {
  platform::RegistryKey key(platform::Hive::LocalMachine);
  return key.Create(QStringLiteral("Software\\morvelhavenlab"));
}

}  // namespace pylondex
