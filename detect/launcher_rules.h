#pragma once
// Desktop launchers (".desktop") on a stick: opening one runs its Exec line. A launcher that hides,
// that sits in the root where it greets whoever opens the stick, or whose Name dresses it as a
// document is a threat; the scan lists every other launcher as risky.
#include <QString>

#include <string_view>

namespace pylondex {

// True when the file name ends in ".desktop", without regard to case.
bool IsLauncherName(std::string_view name);
bool IsLauncherName(const QString& name);

// True when a launcher's display name ends in a document's extension ("Holiday photos.jpg"),
// once direction marks and blanks are set aside.
bool NamePosesAsDocument(const QString& name);

// True when the launcher at `path` has a Name, in any language, that poses as a document. Reads at
// most the first 256 KiB of a regular file; a link or anything else reads as no disguise.
bool LauncherPosesAsDocument(const QString& path);

}  // namespace pylondex
