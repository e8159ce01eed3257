#pragma once
// A private folder for one fuzzing process, on /dev/shm where it can be had (a memory file system:
// a file written per input costs no disk), emptied by the targets after each input and removed
// when the process ends. Its path is the same in every run (the base folder, then
// "pylondex-fuzz-<name>-<slot>", slot 0 unless another process holds it), so inputs that name paths
// inside it keep their meaning from one run to the next.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace pylondex::fuzz {

class ScratchFolder {
 public:
  // Made on first use; the process ends with a message when no folder can be made.
  static ScratchFolder& Get(const char* name);

  const QString& Path() const { return path_; }
  // Writes a new file (or replaces one) inside the folder; its path.
  QString WriteFile(const QString& relativePath, const uint8_t* data, size_t size) const;
  // Removes everything inside the folder except the names listed in `keep`.
  void Empty(std::initializer_list<const char*> keep = {}) const;

 private:
  explicit ScratchFolder(const char* name);
  QString path_;
  int lockFd_ = -1;
};

}  // namespace pylondex::fuzz
