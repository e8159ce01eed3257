#pragma once
// What the Debian package tools say of one package: the version installed and the version the
// package sources offer. Each tool runs for a bounded time; nothing is fetched or installed.
#include <QString>

namespace pylondex::updater {

// The installed version (dpkg-query); empty when the package is not installed or the tool fails.
QString InstalledVersion(const QString& package);

// The version the configured package sources offer, from their lists as last fetched (apt-cache
// policy); empty when there is none or the tool fails.
QString CandidateVersion(const QString& package);

// True only when dpkg says `candidate` is later than `installed`.
bool IsLaterVersion(const QString& candidate, const QString& installed);

}  // namespace pylondex::updater
