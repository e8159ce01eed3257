// Setting a key of a desktop entry so that the desktop reads it: the line that counts is changed,
// every other line kept, and what can't be written is refused with the file unchanged.
#include "platform/desktop/desktop_entry_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include "platform/desktop/desktop_entry.h"
#include "tests/support/file_bytes.h"

namespace pylondex::platform {
namespace {

// Fixture with a fresh temporary directory; PathOf joins a file name onto it.
class DesktopEntryWriterTest : public ::testing::Test {
 protected:
  QString PathOf(const char* name) const { return dir_.path() + QLatin1Char('/') + QLatin1String(name); }
  QTemporaryDir dir_;
};

// Each row writes Hidden=true, compares the resulting bytes exactly, then reads the file back with
// DesktopEntry, so the writer must change the very line the reader treats as the one that counts.
TEST_F(DesktopEntryWriterTest, TheLineThatIsReadTakesTheValue) {
  const struct {
    const char* what;
    QByteArray before;
    QByteArray after;
  } cases[] = {
      {"a missing key is added at the group's end", "[Desktop Entry]\nName=a\n", "[Desktop Entry]\nName=a\nHidden=true\n"},
      {"the last line of the key changes", "[Desktop Entry]\nHidden=false\nName=a\nHidden=false\n",
       "[Desktop Entry]\nHidden=false\nName=a\nHidden=true\n"},
      {"a key in another case is another key", "[Desktop Entry]\nhidden=false\n",
       "[Desktop Entry]\nhidden=false\nHidden=true\n"},
      {"a lower-case group is another group", "[desktop entry]\nHidden=false\n[Desktop Entry]\nName=a\n",
       "[desktop entry]\nHidden=false\n[Desktop Entry]\nName=a\nHidden=true\n"},
      {"a repeated group is one group", "[Desktop Entry]\nHidden=false\n[Other]\nx=1\n[Desktop Entry]\nName=a\n",
       "[Desktop Entry]\nHidden=true\n[Other]\nx=1\n[Desktop Entry]\nName=a\n"},
      {"added before the next group, after the last line that isn't blank",
       "[Desktop Entry]\nName=a\n\n[Desktop Action x]\nExec=y\n",
       "[Desktop Entry]\nName=a\nHidden=true\n\n[Desktop Action x]\nExec=y\n"},
      {"CR LF line ends are kept", "[Desktop Entry]\r\nHidden=false\r\n", "[Desktop Entry]\r\nHidden=true\r\n"},
      {"a last line without line end", "[Desktop Entry]\nName=a", "[Desktop Entry]\nName=a\nHidden=true\n"},
      {"a file without the group gets it", "# empty\n", "# empty\n[Desktop Entry]\nHidden=true\n"},
      {"a missing file is made", "", "[Desktop Entry]\nHidden=true\n"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the row's description, since every row shares one path.
    SCOPED_TRACE(c.what);
    const QString path = PathOf("entry.desktop");
    // The loop reuses one path, so the previous row's file is removed first; the last row relies
    // on this to start with no file.
    QFile::remove(path);
    // An empty "before" means no file is written at all, which is how the missing-file row is set
    // up.
    if (!c.before.isEmpty()) {
      ASSERT_TRUE(testing::WriteBytes(path, c.before));
    }
    ASSERT_TRUE(WriteDesktopEntryKey(path, QStringLiteral("Hidden"), QStringLiteral("true")));
    EXPECT_EQ(testing::ReadBytes(path), c.after);
    DesktopEntry entry;
    ASSERT_TRUE(entry.Read(path));
    EXPECT_EQ(entry.Boolean("Hidden"), true);
  }
}

TEST_F(DesktopEntryWriterTest, ValuesAreEscaped) {
  const QString path = PathOf("entry.desktop");
  ASSERT_TRUE(testing::WriteBytes(path, "[Desktop Entry]\n"));
  ASSERT_TRUE(WriteDesktopEntryKey(path, QStringLiteral("Name"), QStringLiteral(" two\nlines\\ ")));
  EXPECT_EQ(testing::ReadBytes(path), QByteArray("[Desktop Entry]\nName=\\stwo\\nlines\\\\\\s\n"));
}

// Each refused key or value must leave the file's bytes exactly as before: an empty key, one
// holding "=", an unbalanced bracket, surrounding blanks or a line break, and a value holding a
// NUL.
TEST_F(DesktopEntryWriterTest, WhatCantBeWrittenIsRefusedAndTheFileKept) {
  const QString path = PathOf("entry.desktop");
  const QByteArray before("[Desktop Entry]\nName=a\n");
  ASSERT_TRUE(testing::WriteBytes(path, before));
  const struct {
    QString key;
    QString value;
  } refused[] = {{"", "x"},          {"a=b", "x"}, {"Name[ar", "x"}, {"Name]", "x"},       {" Name", "x"},
                 {"Name ", "x"},     {"a\nb", "x"}, {"Name", QStringLiteral("a") + QChar(0) + "b"}};
  for (const auto& r : refused) EXPECT_FALSE(WriteDesktopEntryKey(path, r.key, r.value)) << r.key.toStdString();
  EXPECT_EQ(testing::ReadBytes(path), before);

  const QString large = PathOf("large.desktop");
  // The header plus kMaxDesktopEntryBytes filler bytes is larger than the limit by the header's
  // length, so the write is refused and the file left as it was.
  const QByteArray big = "[Desktop Entry]\n" + QByteArray(DesktopEntry::kMaxDesktopEntryBytes, '#');
  ASSERT_TRUE(testing::WriteBytes(large, big));
  EXPECT_FALSE(WriteDesktopEntryKey(large, QStringLiteral("Hidden"), QStringLiteral("true")));
  EXPECT_EQ(testing::ReadBytes(large), big);

  const QString fifo = PathOf("fifo.desktop");
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
  // A FIFO and a directory are refused as well; for the FIFO the call must return instead of
  // waiting on a blocking open.
  EXPECT_FALSE(WriteDesktopEntryKey(fifo, QStringLiteral("Hidden"), QStringLiteral("true")));
  EXPECT_FALSE(WriteDesktopEntryKey(dir_.path(), QStringLiteral("Hidden"), QStringLiteral("true")));
}

}  // namespace
}  // namespace pylondex::platform
