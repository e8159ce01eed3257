// The string table: texts by id, right-to-left paragraphs, left-to-right isolates.
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

#include "res/strings.h"
#include "res/text_ids.h"

namespace pylondex {
namespace {

TEST(StringTable, KeepsTextsAndAnswersEmptyForUnknownIds) {
  // Blanks around a text and inside it are part of it, as are line breaks.
  EXPECT_EQ(LoadString(text::kRisky), QStringLiteral("محفوف بالمخاطر"));
  EXPECT_TRUE(LoadString(text::kDataLossPrevention).endsWith(QStringLiteral("\r\n")));
  EXPECT_TRUE(LoadString(text::kNoAdminRights).contains(QStringLiteral("\"تشغيل كمسؤول\"")));
  EXPECT_EQ(LoadString(text::kProductName), QStringLiteral("Keldrum Guardian"));
  EXPECT_EQ(LoadString(text::kUpdaterFailed),
            QStringLiteral("The update program can not run.\r\nPlease try again or reinstall the software."));
  // An id below the table, one far above it and one in a gap between two ids all give a null
  // string, not merely an empty one.
  EXPECT_TRUE(LoadString(0).isNull());
  EXPECT_TRUE(LoadString(100000).isNull());
  EXPECT_TRUE(LoadString(135).isNull());  // between two ids of the table
}

TEST(StringTable, ArabicTextsAreRightToLeftParagraphs) {
  // A line that starts with a Latin word gets the right-to-left mark after its blanks, nothing else.
  const QChar mark(0x200F);
  EXPECT_EQ(LoadString(text::kShieldPage), mark + QStringLiteral("USB درع"));
  // The leading blank stays first and the mark follows it, so trimming would not drop the mark.
  EXPECT_EQ(LoadString(text::kScanDrives), QStringLiteral(" ") + mark + QStringLiteral("USB  تفحص محركات أقراص  "));
  EXPECT_EQ(LoadString(text::kRegistryAccessFailed), QStringLiteral(" ") + mark + QStringLiteral("Pylondex فشل في الوصول إلى الاختيار registry.\r\n") +
                                 mark + QStringLiteral("Please إذا كان المستخدم الحالي الإدارية الحق في الوصول إلى التسجيل. "));
  // Trimmed because the stored text has blanks around it.
  EXPECT_EQ(LoadString(text::kSetPasswordTitle).trimmed(), QStringLiteral("اعدادت كلمة السر"));

  // Every line of every text that holds Arabic reads right to left, whatever its first letter.
  int arabicTexts = 0;
  // Ids without text give a null string, which splits into one empty line with no Arabic and is
  // skipped.
  for (int id = 1; id < 1000; ++id) {
    const QString text = LoadString(id);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      const bool arabic = std::any_of(line.begin(), line.end(), [](QChar c) { return c.direction() == QChar::DirAL; });
      if (!arabic) continue;
      // Counts lines rather than texts, so a text of several Arabic lines counts more than once.
      ++arabicTexts;
      // isRightToLeft goes by the first strong character, so a line that starts with a Latin word
      // passes only when the mark comes first.
      EXPECT_TRUE(line.isRightToLeft()) << id;
    }
  }
  // More than 150 lines must be checked, so the loop cannot pass by finding no Arabic at all.
  EXPECT_GT(arabicTexts, 150);
}

TEST(StringTable, EveryTextTheWindowsUseIsThere) {
  using namespace text;
  for (const int id : {kHomePage, kShieldPage, kScanPage, kDataProtectionPage, kToolsPage, kQuarantinePage,
                       kProtected, kDeleteTheThreats, kHelp, kSettings, kTrayTip, kOpenMainWindow, kQuit, kUpdate,
                       kScanDrives, kSafeOpenDrives, kHelpMissing, kScanning, kNoThreats, kShieldTitle,
                       kShieldDescription, kThreatColumn, kStateColumn, kDelete, kDeleteAll, kSafeOpenTitle,
                       kSafeOpenDescription, kRisky, kDeleted, kDrivesBusy, kDeleteFailed, kMaybeReadOnly,
                       kDeleteThreatsFirst, kRegistryAccessFailed, kDataLossPrevention, kNoAdminRights,
                       kSetPasswordTitle, kOldPassword, kNewPassword, kConfirmPassword, kSetPasswordOk,
                       kSetPasswordCancel, kWrongPassword, kPasswordsDiffer, kVerifyPasswordTitle,
                       kVerifyPasswordPrompt, kPassword, kVerifyPasswordOk, kVerifyPasswordCancel,
                       kPasswordNotStored, kQuarantineTitle, kQuarantineDescription, kOriginColumn,
                       kQuarantineColumn, kRefresh, kRestore, kEmptyQuarantine, kRestoreTip,
                       kEmptyQuarantineTip, kRestoredToOrigin, kRestoreFailed, kRestoredToDesktop, kProductName,
                       kAutoDeleteBox, kUpdaterFailed, kTrayCommands}) {
    // Trimmed so that a text of blanks alone counts as missing; streaming id names the id that
    // failed.
    EXPECT_FALSE(LoadString(id).trimmed().isEmpty()) << id;
  }
}

TEST(StringTable, TextsSayWhatIsTrueOnThisSystem) {
  // No Windows start-up and no Internet Explorer here: the desktop's log-in and the browsers.
  for (const int id : {text::kStartupListToolDescription, text::kCacheEntryDeleted, text::kDiskCleanToolDescription}) {
    const QString text = LoadString(id);
    for (const char16_t* name : {u"Windows", u"ويندوز", u"IE", u"Internet", u"إنترنت"})
      EXPECT_FALSE(text.contains(QString::fromUtf16(name))) << id;
  }
}

TEST(StringTable, IsolatesLeftToRightText) {
  const QString path = IsolateLtr(QStringLiteral("/media/STICK/autorun.inf"));
  // The text must sit between U+2066 and U+2069 and come back unchanged between them.
  EXPECT_EQ(path.front(), QChar(0x2066));
  EXPECT_EQ(path.back(), QChar(0x2069));
  EXPECT_EQ(path.mid(1, path.size() - 2), QStringLiteral("/media/STICK/autorun.inf"));
}

TEST(StringTable, ShowsWhatWouldChangeHowAPathReadsAsVisibleStandIns) {
  struct Case {
    const char16_t* name;
    const char16_t* shown;
  };
  // C0 controls and DEL become their Control Pictures symbols, such as U+240A for a line feed; a
  // C1 control and the bidi format characters become U+FFFD; Arabic and accented letters pass
  // unchanged.
  for (const Case& c : {Case{u"line\nbreak.exe", u"line\u240Abreak.exe"}, Case{u"\x1b[31mred.exe", u"\u241B[31mred.exe"},
                        Case{u"cr\rtab\t.exe", u"cr\u240Dtab\u2409.exe"}, Case{u"del\x7f.exe", u"del\u2421.exe"},
                        Case{u"c1\u0085.exe", u"c1\uFFFD.exe"}, Case{u"photo\u202Egpj.exe", u"photo\uFFFDgpj.exe"},
                        Case{u"a\u2067b\u2069\u200F\u061C.vbs", u"a\uFFFDb\uFFFD\uFFFD\uFFFD.vbs"},
                        Case{u"\u0645\u0644\u0641 \u00e9t\u00e9.exe", u"\u0645\u0644\u0641 \u00e9t\u00e9.exe"}}) {
    const QString shown = IsolateLtr(QString::fromUtf16(c.name));
    EXPECT_EQ(shown, QChar(0x2066) + QString::fromUtf16(c.shown) + QChar(0x2069)) << QString::fromUtf16(c.name).toStdString();
  }
}

}  // namespace
TEST(StringTable, FillsThePlaceholderAsTheCLibraryDoes) {
  const QString path = QStringLiteral("/m/run.exe");
  struct Case {
    const char* text;
    const char* filled;
  };
  // As printf would with one string argument: a space or minus flag before s still takes the path,
  // %% gives one percent sign, only the first %s is filled, and %d or a lone % stay as they are.
  for (const Case& c : {Case{"done% s.", "done/m/run.exe."}, Case{"done %s.", "done /m/run.exe."},
                        Case{"%-s|%s", "/m/run.exe|%s"}, Case{"100%% of %s", "100% of /m/run.exe"},
                        Case{"no placeholder %d %", "no placeholder %d %"}, Case{"%s", "/m/run.exe"}}) {
    EXPECT_EQ(FillPlaceholder(QString::fromUtf8(c.text), path), QString::fromUtf8(c.filled)) << c.text;
  }
  // The restore notices hold the path once, whole.
  for (const int id : {text::kRestoredToOrigin, text::kRestoredToDesktop, text::kRestoreFailed}) {
    const QString notice = FillPlaceholder(LoadString(id), path);
    // The path appears once, and no percent sign is left over.
    EXPECT_EQ(notice.count(path), 1) << id;
    EXPECT_FALSE(notice.contains(QLatin1Char('%'))) << id;
  }
}

}  // namespace pylondex
