#pragma once
// Registry keys over the hive databases: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER with their keys
// (paths with "\" between the names), and text and 32-bit values in them. Key paths and value
// names match without regard to letter case and keep the spelling they were first given.
#include <QString>

#include <vector>

#include "platform/registry/hive_database.h"

namespace pylondex::platform {

// REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD
enum class RegistryType { Text = 1, ExpandText = 2, Binary = 3, Dword = 4 };

struct RegistryValue {
  QString name;
  RegistryType type = RegistryType::Text;
  QString text;      // Text and ExpandText: every UTF-16 unit of the data, zeros included
  quint32 dword = 0; // Dword
  QByteArray data;   // the bytes as stored: UTF-16LE text, a DWORD's 4 bytes little-endian, binary
};

enum class RegistryAccess { Read, Write };

// How long a call waits for another writer before it fails.
constexpr int kDefaultBusyTimeoutMs = 5000;

// One open key. Each call is its own short transaction; an object belongs to one thread, and any
// number of objects, threads and processes may use a hive at once.
class RegistryKey {
 public:
  explicit RegistryKey(Hive hive, int busyTimeoutMs = kDefaultBusyTimeoutMs);

  // Opens an existing key; false when it is missing or the hive can't be opened for the access.
  bool Open(const QString& path, RegistryAccess access = RegistryAccess::Read);
  // Opens the key for writing, making it and the keys above it when missing.
  bool Create(const QString& path);
  void Close();
  bool IsOpen() const { return keyId_ >= 0; }

  // Text reads REG_SZ and REG_EXPAND_SZ values; a DWORD reads only a REG_DWORD value.
  bool ReadText(const QString& name, QString& text) const;
  bool ReadDword(const QString& name, quint32& dword) const;
  // A write replaces the value's type and data and keeps its place in the order.
  bool WriteText(const QString& name, const QString& text, RegistryType type = RegistryType::Text);
  bool WriteDword(const QString& name, quint32 value);
  // Writes exactly `data` (its size is the value's size) as a text, expandable-text or binary value.
  bool WriteData(const QString& name, RegistryType type, const QByteArray& data);
  // Any value with its type and bytes; false when it is missing.
  bool ReadValue(const QString& name, RegistryValue& value) const;
  // The key's values in the order they were first written.
  bool EnumerateValues(std::vector<RegistryValue>& values) const;
  // False when the value is missing or can't be deleted.
  bool DeleteValue(const QString& name);

 private:
  bool FindKey(const QString& foldedPath);
  bool WriteValue(const QString& name, RegistryType type, const QByteArray& data, qint64 number);

  Hive hive_;
  int busyTimeoutMs_;
  HiveDatabase database_;
  qint64 keyId_ = -1;
};

}  // namespace pylondex::platform
