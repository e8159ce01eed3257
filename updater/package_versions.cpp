#include "updater/package_versions.h"

#include <QProcess>
#include <QStringList>

#include <optional>

#include "platform/processes/run_program.h"

namespace pylondex::updater {

namespace {

// The longest a tool may take; reading the local package lists takes well under a second.
constexpr int kToolTimeMs = 30000;
// More output than any of the tools writes for one package.
constexpr qsizetype kMaxOutput = 1024 * 1024;

struct ToolResult {
  int exitCode = -1;
  QByteArray output;
};

// Runs a system tool, in the C locale so its output is not translated. Nothing when it is missing,
// can't be started, crashes or runs out of time (it is killed then).
std::optional<ToolResult> RunTool(const QString& name, const QStringList& arguments) {
  const QString program = platform::FindSystemProgram(name);
  if (program.isEmpty()) return std::nullopt;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForStarted(kToolTimeMs)) return std::nullopt;
  if (!process.waitForFinished(kToolTimeMs)) {
    process.kill();
    process.waitForFinished(kToolTimeMs);
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return ToolResult{process.exitCode(), process.readAllStandardOutput().left(kMaxOutput)};
}

}  // namespace

std::optional<QString> InstalledVersion(const QString& package) {
  // The status must say installed: a package removed but not purged still has a version.
  const auto result = RunTool(QStringLiteral("dpkg-query"),
                              {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Abbrev} ${Version}"), package});
  if (!result || result->exitCode != 0) return std::nullopt;
  const QStringList fields = QString::fromUtf8(result->output).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (fields.size() != 2 || !fields[0].startsWith(QLatin1String("ii"))) return std::nullopt;
  return fields[1];
}

std::optional<QString> CandidateVersion(const QString& package) {
  const auto result = RunTool(QStringLiteral("apt-cache"), {QStringLiteral("policy"), package});
  if (!result || result->exitCode != 0) return std::nullopt;
  for (const QString& line : QString::fromUtf8(result->output).split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1String("Candidate:"))) continue;
    const QString version = trimmed.mid(QStringLiteral("Candidate:").size()).trimmed();
    return version == QLatin1String("(none)") ? QString() : version;
  }
  return std::nullopt;
}

std::optional<bool> IsLaterVersion(const QString& candidate, const QString& installed) {
  if (candidate.isEmpty()) return false;
  const auto result = RunTool(QStringLiteral("dpkg"),
                              {QStringLiteral("--compare-versions"), candidate, QStringLiteral("gt"), installed});
  // 0: later, 1: not later; anything else is dpkg's own trouble (a version it can't read).
  if (!result || (result->exitCode != 0 && result->exitCode != 1)) return std::nullopt;
  return result->exitCode == 0;
}

}  // namespace pylondex::updater
