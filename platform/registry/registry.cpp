/*
 * Keeps registry keys and values as rows of a hive database: a key is found by its case-folded
 * path and held by its row id, and each value is a row under that id. Open or Create must succeed
 * before any read, write or delete, since those check IsOpen and use keyId_. Text is stored as
 * UTF-16LE bytes and a DWORD as an integer, and ValueFromRow turns either back into a
 * RegistryValue.
 */
#include "platform/registry/registry.h"

#include <sqlite3.h>

#include <QStringList>

namespace pylondex::platform {

namespace {

// Names between the backslashes; false when the path is empty or has an empty name in it.
bool SplitKeyPath(const QString& path, QStringList& names) {
  // An empty path splits into one empty name, and a leading, trailing or doubled backslash gives
  // an empty name too, so each of these fails.
  names = path.split(QLatin1Char('\\'));
  for (const QString& name : names)
    if (name.isEmpty()) return false;
  return true;
}

// The lookup columns folded_path and folded_name hold this form, so "Software" and "SOFTWARE" find
// the same row while the first spelling stays in path or name.
QString Folded(const QString& name) { return name.toCaseFolded(); }

QByteArray TextData(const QString& text) {
  // Each UTF-16 unit becomes two bytes, low byte first, with no terminating zero added: "A"
  // (0x0041) gives 41 00.
  QByteArray data(text.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    data[2 * i] = static_cast<char>(unit & 0xff);
    data[2 * i + 1] = static_cast<char>(unit >> 8);
  }
  return data;
}

QString TextOf(const QByteArray& data) {
  // Reverses TextData; with an odd byte count the last byte is left out, since the size is halved
  // downward.
  QString text(data.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const auto low = static_cast<unsigned char>(data[2 * i]);
    const auto high = static_cast<unsigned char>(data[2 * i + 1]);
    text[i] = QChar(static_cast<char16_t>(low | (high << 8)));
  }
  return text;
}

QByteArray DwordData(quint32 dword) {
  QByteArray data(4, Qt::Uninitialized);
  // Little-endian: 0x12345678 gives the bytes 78 56 34 12.
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((dword >> (8 * i)) & 0xff);
  return data;
}

// A row of (name, type, data); false for a kind of value this program doesn't write.
bool ValueFromRow(const SqlStatement& row, RegistryValue& value) {
  const qint64 type = row.IntegerAt(1);
  value.name = row.TextAt(0);
  // A DWORD's data column is read as an integer and its four bytes rebuilt; every other kept type
  // is read as a blob.
  if (type == static_cast<qint64>(RegistryType::Dword)) {
    value.type = RegistryType::Dword;
    value.dword = static_cast<quint32>(row.IntegerAt(2));
    value.data = DwordData(value.dword);
    return true;
  }
  if (type != static_cast<qint64>(RegistryType::Text) && type != static_cast<qint64>(RegistryType::ExpandText) &&
      type != static_cast<qint64>(RegistryType::Binary))
    return false;
  value.type = static_cast<RegistryType>(type);
  value.data = row.BlobAt(2);
  if (value.type != RegistryType::Binary) value.text = TextOf(value.data);
  return true;
}

}  // namespace

RegistryKey::RegistryKey(Hive hive, int busyTimeoutMs) : hive_(hive), busyTimeoutMs_(busyTimeoutMs) {}

void RegistryKey::Close() {
  database_.Close();
  keyId_ = -1;
}

bool RegistryKey::FindKey(const QString& foldedPath) {
  SqlStatement find(database_, "SELECT id FROM registry_keys WHERE folded_path = ?");
  find.BindText(1, foldedPath);
  if (find.Step() != SQLITE_ROW) return false;
  keyId_ = find.IntegerAt(0);
  return true;
}

bool RegistryKey::Open(const QString& path, RegistryAccess access) {
  Close();
  QStringList names;
  if (!SplitKeyPath(path, names) || !database_.Open(hive_, access == RegistryAccess::Write, busyTimeoutMs_)) return false;
  // The whole path is folded at once; the split names only serve to reject empty ones.
  if (FindKey(Folded(path))) return true;
  Close();
  return false;
}

bool RegistryKey::Create(const QString& path) {
  Close();
  QStringList names;
  if (!SplitKeyPath(path, names) || !database_.Open(hive_, true, busyTimeoutMs_)) return false;
  // BEGIN IMMEDIATE takes the write lock before the first insert, so the keys made and the lookup
  // after them form one transaction.
  bool done = database_.Execute("BEGIN IMMEDIATE");
  QString prefix;
  for (const QString& name : names) {
    if (!done) break;
    // Each key above the wanted one is inserted first: "A\B\C" inserts "A", "A\B", then "A\B\C"; a
    // key already there under any spelling is left as it is.
    prefix += (prefix.isEmpty() ? QString() : QStringLiteral("\\")) + name;
    SqlStatement insert(database_,
                        "INSERT INTO registry_keys(path, folded_path) VALUES(?, ?) "
                        "ON CONFLICT(folded_path) DO NOTHING");
    insert.BindText(1, prefix);
    insert.BindText(2, Folded(prefix));
    done = insert.Step() == SQLITE_DONE;
  }
  // FindKey sets keyId_; on any failure here, Close below sets it back to -1.
  done = done && FindKey(Folded(path)) && database_.Execute("COMMIT");
  if (done) return true;
  database_.Execute("ROLLBACK");
  Close();
  return false;
}

bool RegistryKey::ReadValue(const QString& name, RegistryValue& value) const {
  if (!IsOpen()) return false;
  SqlStatement read(database_, "SELECT name, type, data FROM registry_values WHERE key_id = ? AND folded_name = ?");
  read.BindInteger(1, keyId_);
  read.BindText(2, Folded(name));
  return read.Step() == SQLITE_ROW && ValueFromRow(read, value);
}

bool RegistryKey::ReadText(const QString& name, QString& text) const {
  RegistryValue value;
  if (!ReadValue(name, value) || (value.type != RegistryType::Text && value.type != RegistryType::ExpandText))
    return false;
  text = value.text;
  return true;
}

bool RegistryKey::ReadDword(const QString& name, quint32& dword) const {
  RegistryValue value;
  if (!ReadValue(name, value) || value.type != RegistryType::Dword) return false;
  dword = value.dword;
  return true;
}

bool RegistryKey::WriteText(const QString& name, const QString& text, RegistryType type) {
  if (type != RegistryType::Text && type != RegistryType::ExpandText) return false;
  return WriteValue(name, type, TextData(text), 0);
}

bool RegistryKey::WriteData(const QString& name, RegistryType type, const QByteArray& data) {
  // DWORDs go through WriteDword, which stores them as an integer rather than bytes.
  if (type == RegistryType::Dword) return false;
  return WriteValue(name, type, data, 0);
}

bool RegistryKey::WriteDword(const QString& name, quint32 value) {
  return WriteValue(name, RegistryType::Dword, QByteArray(), value);
}

bool RegistryKey::WriteValue(const QString& name, RegistryType type, const QByteArray& data, qint64 number) {
  if (!IsOpen() || !database_.IsWritable()) return false;
  // A new spelling of an existing name changes the value, not the name, as in the registry.
  SqlStatement write(database_,
                     "INSERT INTO registry_values(key_id, name, folded_name, type, data) VALUES(?, ?, ?, ?, ?) "
                     "ON CONFLICT(key_id, folded_name) DO UPDATE SET type = excluded.type, data = excluded.data");
  write.BindInteger(1, keyId_);
  write.BindText(2, name);
  write.BindText(3, Folded(name));
  write.BindInteger(4, static_cast<qint64>(type));
  // The upsert keeps the row and its id, so EnumerateValues, ordered by id, still lists the value
  // where it was first written.
  if (type == RegistryType::Dword) write.BindInteger(5, number);
  else write.BindBlob(5, data);
  return write.Step() == SQLITE_DONE;
}

bool RegistryKey::EnumerateValues(std::vector<RegistryValue>& values) const {
  values.clear();
  if (!IsOpen()) return false;
  SqlStatement list(database_, "SELECT name, type, data FROM registry_values WHERE key_id = ? ORDER BY id");
  list.BindInteger(1, keyId_);
  int result = SQLITE_ROW;
  // Rows of types ValueFromRow doesn't read are skipped; only a step ending in SQLITE_DONE counts
  // as a full list, and an error leaves the list empty.
  while ((result = list.Step()) == SQLITE_ROW) {
    RegistryValue value;
    if (ValueFromRow(list, value)) values.push_back(std::move(value));
  }
  if (result == SQLITE_DONE) return true;
  values.clear();
  return false;
}

bool RegistryKey::DeleteValue(const QString& name) {
  if (!IsOpen() || !database_.IsWritable()) return false;
  SqlStatement remove(database_, "DELETE FROM registry_values WHERE key_id = ? AND folded_name = ?");
  remove.BindInteger(1, keyId_);
  remove.BindText(2, Folded(name));
  // sqlite3_changes tells a deleted row from a missing value, since both finish with SQLITE_DONE.
  return remove.Step() == SQLITE_DONE && sqlite3_changes(database_.Handle()) > 0;
}

}  // namespace pylondex::platform
