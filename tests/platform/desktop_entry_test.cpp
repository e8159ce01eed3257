// Desktop entry files: the group and key rules of profile files, the format's escapes and its
// localised keys, and files that are no entries.
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

namespace pylondex::platform {
namespace {

// Writes with QFile directly; a failed open is only recorded, and the path is returned anyway.
class DesktopEntryTest : public ::testing::Test {
 protected:
  QString Write(const QByteArray& content) {
    const QString path = dir_.path() + QStringLiteral("/entry.desktop");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
  }
  QTemporaryDir dir_;
};

// The same escape rules as the newer reader, without the "\;" row.
TEST_F(DesktopEntryTest, EscapesAreUndoneAndWrittenBack) {
  const struct {
    QString raw;
    QString value;
  } cases[] = {
      {"a\\sb", "a b"},         {"line\\nnext", "line\nnext"}, {"tab\\there", "tab\there"},
      {"cr\\rx", "cr\rx"},      {"back\\\\slash", "back\\slash"}, {"other \\q kept", "other \\q kept"},
      {"ends with \\", "ends with \\"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeDesktopValue(c.raw), c.value) << c.raw.toStdString();
  for (const QString& value : {QStringLiteral(" lead and trail "), QStringLiteral("a\\b\nc\td\re")})
    EXPECT_EQ(UnescapeDesktopValue(EscapeDesktopValue(value)), value);
}

// For this reader, group and key names ignore letter case: "[desktop entry]" is the first matching
// group, so the later "[Desktop Entry]" with Hidden=true is ignored, "name = first " wins over
// "NAME=second" with its blanks trimmed, and a comment line yields no key.
TEST_F(DesktopEntryTest, OnlyTheFirstDesktopEntryGroupCountsAndItsFirstValueOfAKey) {
  DesktopEntry entry;
  ASSERT_TRUE(entry.Read(Write("# comment=yes\n[Other]\nName=other\n[desktop entry]\nname = first \nNAME=second\n"
                               "Exec=/usr/bin/x\n[Desktop Action new]\nExec=action\n[Desktop Entry]\nHidden=true\n")));
  EXPECT_EQ(entry.Value("Name"), "first");
  EXPECT_EQ(entry.Value("exec"), "/usr/bin/x");
  EXPECT_FALSE(entry.IsTrue("Hidden"));
  EXPECT_EQ(entry.Value("# comment"), "");
}

// The same locale fallback as the newer reader: encoding dropped, then from the most precise key
// down to the plain key.
TEST_F(DesktopEntryTest, LocalisedValuesAreFoundFromTheMostToTheLeastPreciseKey) {
  DesktopEntry entry;
  ASSERT_TRUE(entry.Read(Write("[Desktop Entry]\nName=Plain\nName[ar]=عربي\nName[ar_EG]=مصري\nName[sr@latin]=Latinica\n"
                               "Name[sr_RS@latin]=Srbija\n")));
  const struct {
    const char* locale;
    QString name;
  } cases[] = {{"ar", "عربي"},       {"ar_EG.UTF-8", "مصري"},     {"ar_SA", "عربي"},
               {"sr_RS@latin", "Srbija"}, {"sr_ME@latin", "Latinica"}, {"de", "Plain"}, {"", "Plain"}};
  for (const auto& c : cases) EXPECT_EQ(entry.LocaleValue("Name", QString::fromLatin1(c.locale)), c.name) << c.locale;
}

// IsTrue is true only for the exact word "true"; "1" is false here, unlike the newer reader's
// Boolean.
TEST_F(DesktopEntryTest, BooleansAreTrueOnlyForTheWordTrue) {
  for (const auto& [text, value] : std::vector<std::pair<QByteArray, bool>>{
           {"true", true}, {"True", false}, {"1", false}, {"false", false}, {"", false}}) {
    DesktopEntry entry;
    ASSERT_TRUE(entry.Read(Write("[Desktop Entry]\nHidden=" + text + "\n")));
    EXPECT_EQ(entry.IsTrue("Hidden"), value) << text.toStdString();
  }
}

// Files without the group, missing paths and FIFOs are refused; here an unseen key reads as an
// empty string rather than being reported missing.
TEST_F(DesktopEntryTest, FilesThatAreNoEntriesAreRefusedWithoutBlocking) {
  DesktopEntry entry;
  EXPECT_FALSE(entry.Read(Write("Name=no group\n")));
  EXPECT_FALSE(entry.Read(dir_.path() + QStringLiteral("/missing.desktop")));
  const QString fifo = dir_.path() + QStringLiteral("/fifo.desktop");
  // With no writer on the FIFO a blocking open would hang, so the test passes only if Read refuses
  // it without waiting.
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
  EXPECT_FALSE(entry.Read(fifo));
  // A value beyond the bytes read isn't seen.
  ASSERT_TRUE(entry.Read(Write("[Desktop Entry]\nName=x\n" + QByteArray(4096, '#') + "\nExec=late\n"), 1024));
  EXPECT_EQ(entry.Value("Exec"), "");
}

}  // namespace
}  // namespace pylondex::platform
