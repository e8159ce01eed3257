#pragma once
// A real clamd of the test's own: its configuration, its socket and a small signature database in
// a temporary folder, run in the foreground. The database knows a body signature (a marker
// anywhere in a file) and a hash signature per content given.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace pylondex::testing {

class ClamdFixture {
 public:
  // Bytes that the body signature finds anywhere in a file.
  static constexpr char kBodyMarker[] = "PYLONDEX-TEST-BODY-7d1c";
  // The names clamd gives detections of this database (unofficial signatures get a suffix).
  static const QString kBodyName;
  static const QString kHashName;

  // `hashed`: files whose exact content is known malware by hash.
  explicit ClamdFixture(const std::vector<QByteArray>& hashed = {});
  ~ClamdFixture();
  ClamdFixture(const ClamdFixture&) = delete;
  ClamdFixture& operator=(const ClamdFixture&) = delete;

  // Starts clamd and waits, within a bound, until it answers on its socket. False (with what it
  // said in Output()) when it didn't.
  bool Start();
  // Ends clamd at once (SIGKILL), as a crash would.
  void Kill();
  bool IsRunning() const { return process_.state() != QProcess::NotRunning; }

  QString Socket() const { return dir_.path() + QStringLiteral("/clamd.sock"); }
  QString ConfigFile() const { return dir_.path() + QStringLiteral("/clamd.conf"); }
  QString Output();
  // Where clamd is installed; empty when it isn't.
  static QString Program();

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

}  // namespace pylondex::testing
