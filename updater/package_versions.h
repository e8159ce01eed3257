#pragma once
// What the Debian package tools say of one package: the version installed and the version the
// package sources offer. Each tool (found by FindSystemProgram) runs for a bounded time; nothing is
// fetched or installed. Nothing answered means the tools could not tell.
#include <QString>

#include <optional>

namespace pylondex::updater {

// The installed version (dpkg-query); nothing when the package is not installed or the tool fails.
std::optional<QString> InstalledVersion(const QString& package);

// The version the configured package sources offer, from their lists as last fetched (apt-cache
// policy): empty when they offer none; nothing when the tool fails or says nothing of the package.
std::optional<QString> CandidateVersion(const QString& package);

// Whether dpkg says `candidate` is later than `installed`; nothing when dpkg can't be asked. An
// empty candidate is never later.
std::optional<bool> IsLaterVersion(const QString& candidate, const QString& installed);

}  // namespace pylondex::updater
