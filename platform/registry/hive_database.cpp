#include "platform/registry/hive_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/native_path.h"
#include "platform/seams.h"

namespace pylondex::platform {

namespace {

constexpr int kSchemaVersion = 1;

// Key paths and value names keep their first spelling and are found by their case-folded form,
// which is how the registry matches them. Values keep the order in which they were first written.
constexpr char kSchema[] =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS registry_keys("
    "  id INTEGER PRIMARY KEY,"
    "  path TEXT NOT NULL,"
    "  folded_path TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS registry_values("
    "  id INTEGER PRIMARY KEY,"
    "  key_id INTEGER NOT NULL REFERENCES registry_keys(id),"
    "  name TEXT NOT NULL,"
    "  folded_name TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB,"
    "  UNIQUE(key_id, folded_name));"
    "PRAGMA user_version = 1;"
    "COMMIT;";

// The machine hive is readable by every user; the password hive is root's alone, in the machine
// hive's folder; the user hive is the user's own.
mode_t FolderMode(Hive hive) { return hive == Hive::CurrentUser ? 0700 : 0755; }
mode_t FileMode(Hive hive) { return hive == Hive::LocalMachine ? 0644 : 0600; }

// Each missing folder on the way gets the mode itself, whatever the umask.
bool MakeFolders(const QString& file, mode_t mode) {
  const QByteArray path = NativePath(file);
  for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
    const QByteArray level = path.left(slash);
    if (::mkdir(level.constData(), mode) == 0) ::chmod(level.constData(), mode);
    else if (errno != EEXIST) return false;
  }
  return true;
}

// Makes the file with the hive's own permissions (SQLite would take the umask's), and lets the
// kernel decide whether this user may write it.
bool EnsureWritableFile(const QByteArray& path, mode_t mode) {
  int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) {
    ::fchmod(fd, mode);
  } else if (errno == EEXIST) {
    fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
  } else {
    return false;
  }
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

// A "file:" URI that opens the file as immutable: no lock and no WAL index are needed.
QByteArray ImmutableUri(const QByteArray& path) {
  return "file:" + path.toPercentEncoding("/") + "?immutable=1";
}

bool IsReadOnlyRefusal(int result) {
  const int primary = result & 0xff;
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

}  // namespace

QString HiveFile(Hive hive) {
  if (hive == Hive::LocalMachine) return MachineHiveFolder() + QStringLiteral("/machine.hive");
  if (hive == Hive::Password) return MachineHiveFolder() + QStringLiteral("/password.hive");
  return ConfigHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/user.hive");
}

HiveDatabase::~HiveDatabase() { Close(); }

void HiveDatabase::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  writable_ = false;
}

bool HiveDatabase::Open(Hive hive, bool forWriting, int busyTimeoutMs) {
  Close();
  const QString file = HiveFile(hive);
  if (forWriting) {
    if (!MakeFolders(file, FolderMode(hive)) || !EnsureWritableFile(NativePath(file), FileMode(hive))) return false;
    return OpenForWriting(file, busyTimeoutMs);
  }
  return OpenForReading(file, busyTimeoutMs);
}

bool HiveDatabase::Connect(const QByteArray& name, int flags, int busyTimeoutMs) {
  Close();
  if (sqlite3_open_v2(name.constData(), &db_, flags, nullptr) != SQLITE_OK) {
    Close();
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  return true;
}

bool HiveDatabase::OpenForWriting(const QString& file, int busyTimeoutMs) {
  if (!Connect(NativePath(file), SQLITE_OPEN_READWRITE, busyTimeoutMs)) return false;
  if (sqlite3_db_readonly(db_, "main") != 0) {
    Close();
    return false;
  }
  // Keeping the WAL files after the last connection closes lets users who may only read the
  // machine hive open it: they can't make those files in its folder themselves.
  int persist = 1;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  bool ready = false;
  {
    SqlStatement mode(*this, "PRAGMA journal_mode=WAL");
    ready = mode.Step() == SQLITE_ROW && mode.TextAt(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
  }
  // FULL syncs the WAL at every commit, so a committed change survives a power cut too. The kept
  // WAL file is cut back after each checkpoint.
  ready = ready && Execute("PRAGMA synchronous=FULL; PRAGMA journal_size_limit=262144;") && PrepareSchema();
  if (!ready) {
    Close();
    return false;
  }
  writable_ = true;
  return true;
}

bool HiveDatabase::OpenForReading(const QString& file, int busyTimeoutMs) {
  struct stat info {};
  const QByteArray path = NativePath(file);
  if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  int version = -1;
  int result = SQLITE_ERROR;
  const auto probe = [&] {
    SqlStatement statement(*this, "PRAGMA user_version");
    result = statement.Step();
    if (result == SQLITE_ROW) version = static_cast<int>(statement.IntegerAt(0));
  };
  if (Connect(path, SQLITE_OPEN_READONLY, busyTimeoutMs)) probe();
  else result = SQLITE_CANTOPEN;
  if (IsReadOnlyRefusal(result)) {
    // The WAL files are missing and this user can't make them: no writer has the hive open, so
    // its file holds every committed change and can be read as it stands.
    if (Connect(ImmutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, busyTimeoutMs)) probe();
  }
  if (result != SQLITE_ROW || version != kSchemaVersion) {
    Close();
    return false;
  }
  writable_ = false;
  return true;
}

bool HiveDatabase::PrepareSchema() {
  int version = -1;
  {
    SqlStatement statement(*this, "PRAGMA user_version");
    if (statement.Step() != SQLITE_ROW) return false;
    version = static_cast<int>(statement.IntegerAt(0));
  }
  if (version == kSchemaVersion) return true;
  if (version != 0) return false;  // a format this program doesn't know
  if (Execute(kSchema)) return true;
  Execute("ROLLBACK");
  return false;
}

bool HiveDatabase::Execute(const char* sql) {
  return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

SqlStatement::SqlStatement(const HiveDatabase& database, const char* sql) {
  if (!database.Handle() || sqlite3_prepare_v2(database.Handle(), sql, -1, &statement_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(statement_); }

void SqlStatement::BindText(int index, const QString& text) {
  if (!statement_) return;
  const auto bytes = static_cast<sqlite3_uint64>(text.size()) * sizeof(char16_t);
  if (sqlite3_bind_text64(statement_, index, reinterpret_cast<const char*>(text.utf16()), bytes, SQLITE_TRANSIENT,
                          SQLITE_UTF16) != SQLITE_OK)
    bindFailed_ = true;
}

void SqlStatement::BindBlob(int index, const QByteArray& bytes) {
  if (!statement_) return;
  if (sqlite3_bind_blob64(statement_, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
    bindFailed_ = true;
}

void SqlStatement::BindInteger(int index, qint64 value) {
  if (statement_ && sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) bindFailed_ = true;
}

int SqlStatement::Step() {
  if (!statement_ || bindFailed_) return SQLITE_MISUSE;
  return sqlite3_step(statement_);
}

qint64 SqlStatement::IntegerAt(int column) const { return sqlite3_column_int64(statement_, column); }

QString SqlStatement::TextAt(int column) const {
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
  const int bytes = sqlite3_column_bytes16(statement_, column);
  return text ? QString::fromUtf16(text, bytes / 2) : QString();
}

QByteArray SqlStatement::BlobAt(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  const int bytes = sqlite3_column_bytes(statement_, column);
  return data ? QByteArray(data, bytes) : QByteArray();
}

}  // namespace pylondex::platform
