// Desktop entry files as GLib's key files read them: the line rules, letter case of groups and
// keys, repeated keys and groups, booleans, lists, localised keys and escapes, and files that are no
// entries.
#include "platform/desktop/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include "tests/support/file_bytes.h"

namespace pylondex::platform {
namespace {

// Fixture giving each test a fresh temporary directory; Write always uses the same file name, so
// each call overwrites the previous content and hands back the same path.
class DesktopEntryTest : public ::testing::Test {
 protected:
  // A failed write is only recorded by EXPECT_TRUE, and the path is still returned, so the test
  // carries on and the later Read or Parse is what fails.
  QString Write(const QByteArray& content) {
    const QString path = dir_.path() + QStringLiteral("/entry.desktop");
    EXPECT_TRUE(testing::WriteBytes(path, content));
    return path;
  }
  // QTemporaryDir deletes the directory and everything written into it when the fixture is
  // destroyed, so no test sees another's files.
  QTemporaryDir dir_;
};

// One file's bytes, a key, and the value read ("<missing>" when the key isn't there).
struct LookupCase {
  // Streamed after a failed expectation so the failing row can be told apart from the others in
  // the table.
  const char* what;
  QByteArray content;
  const char* key;
  QString expected;
};

// Folds three outcomes into one comparable string: "<no entry>" when Parse refuses the bytes,
// "<missing>" when the key is absent, else the value; for example "[desktop entry]\nExec=a\n" is
// refused and gives "<no entry>".
QString Lookup(const QByteArray& content, const char* key) {
  DesktopEntry entry;
  if (!entry.Parse(content)) return QStringLiteral("<no entry>");
  // Has is asked before Value so an absent key and a key present with an empty value give
  // different results.
  return entry.Has(QString::fromUtf8(key)) ? entry.Value(QString::fromUtf8(key)) : QStringLiteral("<missing>");
}

// EXPECT_EQ does not abort, so every row runs and each failing row is reported with its label.
void Check(const std::vector<LookupCase>& cases) {
  for (const LookupCase& c : cases) EXPECT_EQ(Lookup(c.content, c.key), c.expected) << c.what;
}

// Groups and keys compare with their exact letters: "exec" and "Exec" are two keys, and "[desktop
// entry]" or "[ Desktop Entry ]" is not the entry group at all, so Parse refuses a file holding
// only that.
TEST(DesktopEntryRules, GroupsAndKeysMatchWithTheirLetterCase) {
  Check({
      {"the group's own spelling", "[Desktop Entry]\nExec=a\n", "Exec", "a"},
      {"a key in another case is another key", "[Desktop Entry]\nexec=a\n", "Exec", "<missing>"},
      {"and is read by its own name", "[Desktop Entry]\nexec=a\nExec=b\n", "exec", "a"},
      {"a lower-case group is another group", "[desktop entry]\nExec=a\n", "Exec", "<no entry>"},
      {"whose keys don't count", "[Desktop Entry]\nExec=a\n[desktop entry]\nExec=b\n", "Exec", "a"},
      {"blanks inside the brackets make another group", "[ Desktop Entry ]\nExec=a\n", "Exec", "<no entry>"},
      {"localised keys too", "[Desktop Entry]\nName[AR]=x\n", "Name[ar]", "<missing>"},
  });
}

// Within the entry group the last line of a key wins, and two "[Desktop Entry]" headers merge into
// one group while the keys of groups between them, including "[Desktop Action new]", stay out.
TEST(DesktopEntryRules, ARepeatedKeyTakesItsLastValueAndARepeatedGroupIsOneGroup) {
  Check({
      {"the last line of a key", "[Desktop Entry]\nExec=first\nExec=second\n", "Exec", "second"},
      {"across a repeated group", "[Desktop Entry]\nExec=first\n[Other]\nExec=x\n[Desktop Entry]\nExec=last\n", "Exec",
       "last"},
      {"keys of both parts", "[Desktop Entry]\nName=n\n[Other]\nExec=x\n[Desktop Entry]\nExec=e\n", "Name", "n"},
      {"not those of the group between", "[Desktop Entry]\nName=n\n[Other]\nExec=x\n", "Exec", "<missing>"},
      {"an action group is another group", "[Desktop Entry]\nExec=a\n[Desktop Action new]\nExec=b\n", "Exec", "a"},
  });
}

// The two NUL rows share the same bytes: the first expects Exec cut at the NUL, the second that
// reading resumes at the next line, so Name is still found.
TEST(DesktopEntryRules, LinesAreReadAsGLibReadsThem) {
  Check({
      {"blanks around the \"=\"", "[Desktop Entry]\n  Exec \t=\t  a b\n", "Exec", "a b"},
      {"blanks after a value stay", "[Desktop Entry]\nExec=a  \n", "Exec", "a  "},
      {"a no-break space starts the value", "[Desktop Entry]\nExec=\xC2\xA0" "a\n", "Exec", QStringLiteral("\u00A0a")},
      {"CR LF line ends", "[Desktop Entry]\r\nExec=a\r\n", "Exec", "a"},
      {"a carriage return alone ends no line", "[Desktop Entry]\nExec=a\rName=b\n", "Exec", "a\rName=b"},
      {"comments", "[Desktop Entry]\n# Exec=no\n  #Exec=no\nExec=a\n", "Exec", "a"},
      {"a semicolon starts no comment", "[Desktop Entry]\n;Exec=a\n", ";Exec", "a"},
      {"blanks after the group's bracket", "[Desktop Entry] \t\nExec=a\n", "Exec", "a"},
      {"text after the bracket makes no group", "[Desktop Entry]\n[Other] x\nExec=a\n", "Exec", "a"},
      {"a line without \"=\" is skipped", "[Desktop Entry]\nnonsense\nExec=a\n", "Exec", "a"},
      {"a key line needs a key", "[Desktop Entry]\n=a\n", "", "<missing>"},
      {"a NUL ends what is read of a line", "[Desktop Entry]\nExec=a" + QByteArray(1, '\0') + "b\nName=n\n", "Exec", "a"},
      {"and the next line is read", "[Desktop Entry]\nExec=a" + QByteArray(1, '\0') + "b\nName=n\n", "Name", "n"},
      {"keys before any group count for nothing", "Exec=a\n[Desktop Entry]\nName=n\n", "Exec", "<missing>"},
      {"a value holding \"=\"", "[Desktop Entry]\nExec=env A=1 b\n", "Exec", "env A=1 b"},
  });
}

// Only "true", "1", "false" and "0" are accepted, with trailing blanks allowed; other text such as
// "True", "yes" or "truex" gives nullopt, not false.
TEST(DesktopEntryRules, BooleansAreReadAsGLibReadsThem) {
  const struct {
    QByteArray text;
    std::optional<bool> value;
  } cases[] = {{"true", true},  {"1", true},           {"true  ", true},        {"false", false},
               {"0", false},    {"false\t", false},    {"True", std::nullopt},  {"yes", std::nullopt},
               {"", std::nullopt}, {"truex", std::nullopt}, {"tru", std::nullopt}};
  for (const auto& c : cases) {
    DesktopEntry entry;
    ASSERT_TRUE(entry.Parse("[Desktop Entry]\nHidden=" + c.text + "\n"));
    EXPECT_EQ(entry.Boolean("Hidden"), c.value) << c.text.constData();
  }
  // A key that is absent also gives nullopt, the same as a value that is no boolean.
  DesktopEntry entry;
  ASSERT_TRUE(entry.Parse("[Desktop Entry]\n"));
  EXPECT_EQ(entry.Boolean("Hidden"), std::nullopt);
}

// A trailing semicolon closes the last item instead of adding an empty one, so "GNOME;;KDE;" gives
// three items with the empty one in the middle; "\;" keeps a semicolon inside an item, and bytes
// that are not UTF-8 give no list.
TEST(DesktopEntryRules, ListsAreSplitAtSemicolons) {
  const struct {
    QByteArray text;
    std::optional<QStringList> list;
  } cases[] = {
      {"GNOME;", QStringList{"GNOME"}},
      {"GNOME;KDE", QStringList{"GNOME", "KDE"}},
      {"GNOME;;KDE;", QStringList{"GNOME", "", "KDE"}},
      {"", QStringList{}},
      {"a\\;b;c", QStringList{"a;b", "c"}},
      {"a\\sb;c\\\\;d", QStringList{"a b", "c\\", "d"}},
      {"\xFF;GNOME", std::nullopt},  // not UTF-8: GLib reads no list
  };
  for (const auto& c : cases) {
    DesktopEntry entry;
    ASSERT_TRUE(entry.Parse("[Desktop Entry]\nOnlyShowIn=" + c.text + "\n"));
    EXPECT_EQ(entry.List("OnlyShowIn"), c.list) << c.text.constData();
  }
  // An absent key gives nullopt, which differs from the empty list read from an empty value.
  DesktopEntry entry;
  ASSERT_TRUE(entry.Parse("[Desktop Entry]\n"));
  EXPECT_EQ(entry.List("OnlyShowIn"), std::nullopt);
}

// Text gives nullopt when the raw bytes are not UTF-8 and undoes escapes, while Value still
// decodes, putting U+FFFD for the bad byte; Exec2 has an invalid line first and "ok" last, and
// only the last one is judged.
TEST(DesktopEntryRules, TextIsOnlyWhatUtf8Holds) {
  DesktopEntry entry;
  ASSERT_TRUE(entry.Parse("[Desktop Entry]\nTryExec=\xFF" "abc\nName=\xD8\xA7\nExec=a\\sb\nExec2=\xFF\nExec2=ok\n"));
  EXPECT_EQ(entry.Text("TryExec"), std::nullopt);
  EXPECT_EQ(entry.Value("TryExec"), QStringLiteral("\uFFFDabc"));
  EXPECT_EQ(entry.Text("Name"), QStringLiteral("ا"));
  EXPECT_EQ(entry.Text("Exec"), QStringLiteral("a b"));
  EXPECT_EQ(entry.Text("Exec2"), QStringLiteral("ok"));  // the last value decides
  EXPECT_EQ(entry.Text("Missing"), std::nullopt);
}

TEST(DesktopEntryRules, EscapesAreUndoneAndWrittenBack) {
  const struct {
    QString raw;
    QString value;
  } cases[] = {
      {"a\\sb", "a b"},         {"line\\nnext", "line\nnext"}, {"tab\\there", "tab\there"},
      {"cr\\rx", "cr\rx"},      {"back\\\\slash", "back\\slash"}, {"other \\q kept", "other \\q kept"},
      {"ends with \\", "ends with \\"}, {"a\\;b", "a\\;b"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeDesktopValue(c.raw), c.value) << c.raw.toStdString();
  // Escaping then unescaping must give back the original, including leading and trailing blanks
  // and bare control characters.
  for (const QString& value : {QStringLiteral(" lead and trail "), QStringLiteral("a\\b\nc\td\re")})
    EXPECT_EQ(UnescapeDesktopValue(EscapeDesktopValue(value)), value);
}

// "ar_EG.UTF-8" drops the encoding and matches Name[ar_EG]; "sr_ME@latin" has no exact key and
// falls to Name[sr@latin]; "name[de]" is another key, so "de" falls back to the plain Name.
TEST(DesktopEntryRules, LocalisedValuesAreFoundFromTheMostToTheLeastPreciseKey) {
  DesktopEntry entry;
  ASSERT_TRUE(entry.Parse("[Desktop Entry]\nName=Plain\nName[ar]=عربي\nName[ar_EG]=مصري\nName[sr@latin]=Latinica\n"
                          "Name[sr_RS@latin]=Srbija\nname[de]=klein\n"));
  const struct {
    const char* locale;
    QString name;
  } cases[] = {{"ar", "عربي"},       {"ar_EG.UTF-8", "مصري"},     {"ar_SA", "عربي"},
               {"sr_RS@latin", "Srbija"}, {"sr_ME@latin", "Latinica"}, {"de", "Plain"}, {"", "Plain"}};
  for (const auto& c : cases) EXPECT_EQ(entry.LocaleValue("Name", QString::fromLatin1(c.locale)), c.name) << c.locale;
}

// Read refuses a file without the group, one starting with a byte order mark, a missing path, a
// directory and a FIFO, and the same object is reused across all the calls.
TEST_F(DesktopEntryTest, FilesThatAreNoEntriesAreRefusedWithoutBlocking) {
  DesktopEntry entry;
  EXPECT_FALSE(entry.Read(Write("Name=no group\n")));
  EXPECT_FALSE(entry.Read(Write("\xEF\xBB\xBF[Desktop Entry]\nName=x\n")));  // a mark is no part of UTF-8 key files
  EXPECT_FALSE(entry.Read(dir_.path() + QStringLiteral("/missing.desktop")));
  EXPECT_FALSE(entry.Read(dir_.path()));
  const QString fifo = dir_.path() + QStringLiteral("/fifo.desktop");
  // A blocking open of a FIFO waits for a writer, and none is ever started, so this passes only if
  // Read turns the FIFO away without waiting on it.
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
  EXPECT_FALSE(entry.Read(fifo));
  // A value beyond the bytes read isn't seen.
  ASSERT_TRUE(entry.Read(Write("[Desktop Entry]\nName=x\n" + QByteArray(4096, '#') + "\nExec=late\n"), 1024));
  EXPECT_FALSE(entry.Has("Exec"));
  // Reading a complete file after the truncated read must find Exec, so a Read has to replace what
  // the previous Read left.
  ASSERT_TRUE(entry.Read(Write("[Desktop Entry]\nName=x\nExec=whole\n")));
  EXPECT_EQ(entry.Value("Exec"), "whole");
}

}  // namespace
}  // namespace pylondex::platform
