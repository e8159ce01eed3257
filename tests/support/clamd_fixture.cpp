/*
 * Runs a private clamd for tests. The constructor writes a signature database and a configuration
 * into the fixture's temporary folder. Start launches clamd on that configuration and polls its
 * socket until a session opens, and Kill, or the destructor, ends it. Output gathers what clamd
 * printed and logged, for a test's failure message.
 */
#include "tests/support/clamd_fixture.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include "platform/files/clamd_client.h"

namespace pylondex::testing {

const QString ClamdFixture::kBodyName = QStringLiteral("Pylondex.Test.Body.UNOFFICIAL");
const QString ClamdFixture::kHashName = QStringLiteral("Pylondex.Test.Hash.UNOFFICIAL");

namespace {

bool Write(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

}  // namespace

QString ClamdFixture::Program() {
  for (const char* candidate : {"/usr/sbin/clamd", "/usr/bin/clamd"}) {
    if (QFile::exists(QLatin1String(candidate))) return QLatin1String(candidate);
  }
  return {};
}

ClamdFixture::ClamdFixture(const std::vector<QByteArray>& hashed) {
  QDir(dir_.path()).mkdir(QStringLiteral("db"));
  QByteArray hashes;
  // One ClamAV hash signature per content, as md5-hex:size:name; with no hashed contents no .hdb
  // file is written at all.
  for (const QByteArray& content : hashed) {
    hashes += QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex() + ':' +
              QByteArray::number(content.size()) + ":Pylondex.Test.Hash\n";
  }
  if (!hashes.isEmpty()) Write(dir_.path() + QStringLiteral("/db/test.hdb"), hashes);
  // The body signature in .ndb form: any file type (0), any offset (*), then the marker's bytes in
  // hex.
  Write(dir_.path() + QStringLiteral("/db/test.ndb"),
        QByteArray("Pylondex.Test.Body:0:*:") + QByteArray(kBodyMarker).toHex() + '\n');
  const QByteArray folder = dir_.path().toUtf8();
  // Foreground yes keeps clamd as the QProcess's own child instead of a daemonized fork, so
  // IsRunning and Kill reach it; the socket, database, temporary files and log all stay inside the
  // fixture's folder.
  Write(ConfigFile(), "LocalSocket " + folder + "/clamd.sock\n"
                      "Foreground yes\n"
                      "DatabaseDirectory " + folder + "/db\n"
                      "TemporaryDirectory " + folder + "\n"
                      "LogFile " + folder + "/clamd.log\n"
                      "Bytecode no\n"
                      "MaxThreads 4\n");
  // Merged channels let Output read stdout and stderr as one stream.
  process_.setProcessChannelMode(QProcess::MergedChannels);
}

ClamdFixture::~ClamdFixture() { Kill(); }

bool ClamdFixture::Start() {
  if (Program().isEmpty()) return false;
  process_.start(Program(), {QStringLiteral("-c"), ConfigFile()});
  if (!process_.waitForStarted(10000)) return false;
  // Loading even a small database takes a second; under the sanitizers on a busy machine, longer.
  const QDeadlineTimer deadline(60000);
  // Stops early when clamd exits, as it does on a bad database or configuration; each probe may
  // take up to its 2 s timeout, so the wait can run past 60 s by one probe.
  while (!deadline.hasExpired() && IsRunning()) {
    platform::ClamdSession probe(Socket(), std::chrono::milliseconds(2000), [](quint64, const platform::ClamdAnswer&) {});
    if (probe.Open()) return true;
    process_.waitForFinished(100);  // a pause that ends early if clamd gives up
  }
  return false;
}

void ClamdFixture::Kill() {
  if (!IsRunning()) return;
  process_.kill();
  process_.waitForFinished(10000);
}

QString ClamdFixture::Output() {
  QFile log(dir_.path() + QStringLiteral("/clamd.log"));
  const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray();
  // Keeps the last 2000 bytes of each, process output first, then the log.
  return QString::fromUtf8(process_.readAll().right(2000) + logged);
}

}  // namespace pylondex::testing
