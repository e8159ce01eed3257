#pragma once
// The files a Linux desktop looks for in a medium's root when it is mounted: a program it offers to
// run (".autorun", "autorun", "autorun.sh") and a file naming a document to open (".autoopen",
// "autoopen"). They are moved aside as autorun.inf is, and what an autoopen file names is examined
// as a target.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

namespace pylondex {

inline constexpr std::array<QStringView, 5> kLinuxAutorunNames = {u".autorun", u"autorun", u"autorun.sh", u".autoopen",
                                                                   u"autoopen"};

// True for one of the names above, compared without regard to case like every name on a stick.
bool IsLinuxAutorunName(QStringView name);
// True for ".autoopen" and "autoopen".
bool IsAutoopenName(QStringView name);

// The relative path that an autoopen file's bytes name: the first line (up to CR or LF), blanks
// around it trimmed. Empty when it names nothing that may be opened on the medium: an absolute
// path, a NUL, nothing at all.
QString AutoopenTarget(const QByteArray& content);

// The regular file on the drive below `driveRoot` that the autoopen file at `autoopenPath` names,
// read with the bounds of an autorun file and resolved inside the drive only; empty when none.
QString ResolveAutoopenTarget(const QString& autoopenPath, const QString& driveRoot);

// Whether a target of a Linux autorun file is itself a threat: a file of a threat kind or a launcher.
bool IsThreatTarget(const QString& path);

// Moves each Linux autorun file in `root` aside (name + suffix), appending its path to `threats`.
// A file moved aside earlier is listed again. Answers true when the root held one.
bool NeutraliseLinuxAutorun(const QString& root, const QString& suffix, QStringList& threats);

// Merges into `threats` the threat files that the root's autoopen files name (also when moved aside).
void CollectAutoopenTargets(const QString& root, const QString& suffix, QStringList& threats);

// The files that the root's autoopen files name (also when moved aside), whatever their kind: what a
// signature check looks at beside the root's files.
QStringList LinuxAutorunTargets(const QString& root, const QString& suffix);

}  // namespace pylondex
