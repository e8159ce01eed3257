#pragma once
// The database files that stand for the registry's hives: one SQLite file per hive, in WAL mode, so
// that several threads and processes read and write a hive at once and a crash loses nothing that
// was committed.
#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace pylondex::platform {

// The machine hive holds what every user may read; the password hive, beside it, the one machine
// value nobody but root may read (the protection password's digest).
enum class Hive { LocalMachine, CurrentUser, Password };

// The hive's database file. The machine and password hives live in MachineHiveFolder(), which only
// root can write; the user hive under ConfigHome() + "/Morvelhaven Lab/Pylondex/".
QString HiveFile(Hive hive);

// One connection to a hive. A connection belongs to the thread that opened it.
class HiveDatabase {
 public:
  HiveDatabase() = default;
  ~HiveDatabase();
  HiveDatabase(const HiveDatabase&) = delete;
  HiveDatabase& operator=(const HiveDatabase&) = delete;

  // For writing, the folder and the file are made when missing and false means the hive can't be
  // written (no right to, a corrupt file, a lock held longer than the busy timeout). For reading,
  // false means there is no readable hive; a hive that the user may only read is opened read-only.
  bool Open(Hive hive, bool forWriting, int busyTimeoutMs);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  bool IsWritable() const { return db_ != nullptr && writable_; }
  sqlite3* Handle() const { return db_; }

  // Runs statements without results; false on any error.
  bool Execute(const char* sql);

 private:
  bool OpenForWriting(const QString& file, int busyTimeoutMs);
  bool OpenForReading(const QString& file, int busyTimeoutMs);
  bool Connect(const QByteArray& name, int flags, int busyTimeoutMs);
  bool PrepareSchema();

  sqlite3* db_ = nullptr;
  bool writable_ = false;
};

// A prepared statement; every failure shows as a result other than SQLITE_ROW or SQLITE_DONE.
class SqlStatement {
 public:
  SqlStatement(const HiveDatabase& database, const char* sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  bool IsValid() const { return statement_ != nullptr; }
  void BindText(int index, const QString& text);
  void BindBlob(int index, const QByteArray& bytes);
  void BindInteger(int index, qint64 value);
  int Step();

  qint64 IntegerAt(int column) const;
  QString TextAt(int column) const;
  QByteArray BlobAt(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
  bool bindFailed_ = false;
};

}  // namespace pylondex::platform
