#pragma once
// The scan benchmarks' stick: 100,000 files in 5,000 folders, with 1,000 threats (half of them
// hidden programs) and 1,000 visible programs that cost an attribute read each; every 1,000th file
// carries the clamd fixture's body signature.
#include <QString>

namespace pylondex::bench {

constexpr int kStickTopFolders = 50;
constexpr int kStickFoldersEach = 99;  // below each top folder: 50 + 50 * 99 = 5,000 folders
constexpr int kStickFilesPerFolder = 20;
constexpr int kStickFolders = kStickTopFolders * (1 + kStickFoldersEach);
constexpr int kStickFiles = kStickFolders * kStickFilesPerFolder;
constexpr int kStickThreats = 1000;
constexpr int kStickKnownEvery = 1000;  // every 1,000th file carries the body signature

// Fills the stick below `root`; answers the number of threats made.
int FillScanStick(const QString& root);

}  // namespace pylondex::bench
