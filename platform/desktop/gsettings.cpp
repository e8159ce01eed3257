#include "platform/desktop/gsettings.h"

#include <QProcess>
#include <QStringList>

#include "platform/processes/run_program.h"

namespace pylondex::platform {

namespace {

constexpr int kToolTimeoutMs = 5000;
// A value of the settings this program touches is a word; anything longer is not an answer.
constexpr qint64 kLongestAnswer = 256;

// Runs gsettings with `arguments`; its standard output when it ends well within the time.
std::optional<QString> RunTool(const QStringList& arguments) {
  const QString tool = FindSystemProgram(QStringLiteral("gsettings"));
  if (tool.isEmpty()) return std::nullopt;
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(tool, arguments, QIODevice::ReadOnly);
  if (!process.waitForStarted(kToolTimeoutMs)) return std::nullopt;
  if (!process.waitForFinished(kToolTimeoutMs)) {
    process.kill();
    process.waitForFinished(kToolTimeoutMs);
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  const QByteArray answer = process.read(kLongestAnswer + 1);
  if (answer.size() > kLongestAnswer) return std::nullopt;
  return QString::fromUtf8(answer).trimmed();
}

}  // namespace

std::optional<QString> ReadDesktopSetting(const QString& schema, const QString& key) {
  return RunTool({QStringLiteral("get"), schema, key});
}

bool WriteDesktopSetting(const QString& schema, const QString& key, const QString& value) {
  return RunTool({QStringLiteral("set"), schema, key, value}) && ReadDesktopSetting(schema, key) == value;
}

}  // namespace pylondex::platform
