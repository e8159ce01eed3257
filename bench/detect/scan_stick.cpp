/*
 * Builds the scan benchmark's tree below a root and fills it with small files, some of them
 * threats. FillScanStick first makes every folder, each top folder followed by its sub folders,
 * and keeps their paths in that order. It then walks the file indices and puts file i into folder
 * i / kStickFilesPerFolder. Each index becomes a threat (every other one hidden), a visible Setup
 * program or an ordinary document name. MakeFile writes every file, and FillScanStick answers how
 * many threats it wrote.
 */
#include "bench/detect/scan_stick.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include <vector>

#include "platform/files/native_path.h"
#include "tests/support/clamd_fixture.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::bench {

namespace {

// Sets the spacing of the Setup programs: with the header's 100,000 files, programEvery is 100,000
// / 1,000 = 100.
constexpr int kVisiblePrograms = 1000;

const char* const kHiddenKinds[] = {"exe", "com", "bat", "cmd"};
const char* const kVisibleKinds[] = {"vbs", "pif", "vb", "vbe"};
const char* const kOrdinary[] = {"IMG_%05d.JPG", "report %d.docx", "song-%d.mp3", "notes_%d.txt", "scan%d.pdf"};

// A few hundred bytes, as small documents hold: clamd has something to read in every file.
void MakeFile(const QByteArray& path, int i) {
  const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  // Length depends on i. For i = 305 the content is "file 305\n" and then 200 + 5 = 205 copies of
  // 'a' + 19, which is 't'.
  QByteArray content = "file " + QByteArray::number(i) + '\n' + QByteArray(200 + i % 300, char('a' + i % 26));
  // The marked files are 7, 1,007, 2,007 and so on. With the header's values, 7 leaves remainder 7
  // modulo 100, so these files are ordinary documents, never threats (remainder 0) or Setup
  // programs (remainder 1).
  if (i % kStickKnownEvery == 7) content += testing::ClamdFixture::kBodyMarker;
  (void)::write(fd, content.constData(), static_cast<size_t>(content.size()));
  ::close(fd);
}

}  // namespace

int FillScanStick(const QString& root) {
  std::vector<QByteArray> folders;
  for (int top = 0; top < kStickTopFolders; ++top) {
    // Top folders sit at indices 0, 100, 200 and so on in `folders`, each followed by its 99 sub
    // folders.
    const QByteArray folder = platform::NativePath(root) + "/Folder " + QByteArray::number(top);
    ::mkdir(folder.constData(), 0755);
    folders.push_back(folder);
    for (int sub = 0; sub < kStickFoldersEach; ++sub) {
      const QByteArray inner = folder + "/sub" + QByteArray::number(sub);
      ::mkdir(inner.constData(), 0755);
      folders.push_back(inner);
    }
  }
  const int files = static_cast<int>(folders.size()) * kStickFilesPerFolder;
  // With the header's values this is 100,000 / 1,000 = 100, so the threats are files 0, 100, 200
  // and so on.
  const int threatEvery = files / kStickThreats;
  const int programEvery = files / kVisiblePrograms;
  int threats = 0;
  for (int i = 0; i < files; ++i) {
    // Twenty consecutive indices share one folder: files 0 to 19 go into "Folder 0" and 20 to 39
    // into "Folder 0/sub0".
    const QByteArray& folder = folders[static_cast<size_t>(i / kStickFilesPerFolder)];
    QByteArray name;
    if (i % threatEvery == 0) {
      // Even multiples are hidden: file 0 is hidden, file 100 visible, file 200 hidden. That makes
      // 500 of each.
      const bool hidden = (i / threatEvery) % 2 == 0;
      // Each threat index here is a multiple of 100, so i % 4 is 0 and the suffix is "exe" for
      // hidden threats and "vbs" for visible ones.
      name = QByteArray("threat") + QByteArray::number(i) + '.' + (hidden ? kHiddenKinds : kVisibleKinds)[i % 4];
      MakeFile(folder + '/' + name, i);
      // The file must exist before its hidden attribute can be set, so MakeFile runs first.
      if (hidden) testing::SetHidden(platform::DecodeFileName(folder + '/' + name));
      ++threats;
      continue;
    }
    // Remainder 1 (files 1, 101, 201 and so on) can't meet the threats' remainder 0, which gives
    // 1,000 Setup files.
    if (i % programEvery == 1) {
      name = QByteArray("Setup") + QByteArray::number(i) + ".exe";  // visible: no threat, one attribute read
    } else {
      // File 2 becomes "song-2.mp3" and file 3 becomes "notes_3.txt".
      name = QString::asprintf(kOrdinary[i % 5], i).toUtf8();
    }
    MakeFile(folder + '/' + name, i);
  }
  return threats;
}

}  // namespace pylondex::bench
