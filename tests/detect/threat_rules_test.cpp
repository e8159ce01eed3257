/*
 * These tests cover the rules that decide what a file is. ClassifyExtension turns the last ending
 * of a path into a kind number; the case of the ending is ignored, and a QString and raw
 * file-system bytes must give the same answer. IsScanThreat joins that kind with the file's hidden
 * state on a real file, and it is the rule the scan walk's own test checks against. AllDeleted
 * reads the labels of a ThreatRowModel to tell whether every row ended deleted.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "detect/threat_rows.h"
#include "detect/threat_rules.h"
#include "res/image_ids.h"
#include "tests/support/fixture_drive.h"

namespace pylondex {
namespace {

using testing::SetHidden;
using testing::WriteFile;

// Only the ending after the last dot of the last path component counts, and it must match whole.
// "photo.jpg.exe" and even ".exe" give 1. An ending on a folder, a longer or shorter ending
// ("exe1", "ex"), a trailing dot and an empty path give 0.
TEST(ClassifyExtension, MatchesTheWholeExtensionWithoutRegardToCase) {
  struct Case {
    const char* path;
    int kind;
  } cases[] = {
      {"/media/E/Setup.EXE", 1},  {"/media/E/a.com", 2},       {"/media/E/a.dll", 3},
      {"/media/E/a.html", 4},     {"/media/E/a.bat", 5},       {"/media/E/autorun.inf", 6},
      {"/media/E/a.pif", 7},      {"/media/E/a.reg", 8},       {"/media/E/Desktop.lnk", 9},
      {"/media/E/a.scr", 10},     {"/media/E/a.asp", 11},      {"/media/E/a.js", 12},
      {"/media/E/a.vbs", 13},     {"/media/E/a.wsf", 14},      {"/media/E/a.wsh", 15},
      {"/media/E/a.aspx", 16},    {"/media/E/a.htt", 17},      {"/media/E/a.htm", 18},
      {"/media/E/a.htx", 19},     {"/media/E/a.jsp", 20},      {"/media/E/a.jse", 21},
      {"/media/E/a.ws", 22},      {"/media/E/a.wsc", 23},      {"/media/E/a.vb", 24},
      {"/media/E/a.vbe", 25},     {"/media/E/a.cmd", 26},      {"/media/E/x.HTA", 27},
      {"/media/E/archive.tar.gz", 0}, {"/media/E/dir.exe/readme", 0}, {"/media/E/a.exe1", 0},
      {"/media/E/a.ex", 0},       {"/media/E/noextension", 0}, {"", 0},
      {".exe", 1},                {"/media/E/photo.jpg.exe", 1}, {"/media/E/a.", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyExtension(QString::fromUtf8(c.path)), c.kind) << c.path;
    // A name as the file system holds it answers the same.
    EXPECT_EQ(ClassifyExtension(std::string_view(c.path)), c.kind) << c.path;
  }
  // Names short and long (the ending read a byte at a time or all at once), with characters next
  // to the letters that fold, and bytes that are not ASCII.
  const Case names[] = {
      {"a.Exe", 1},          {"ab.eXe", 1},         {"abc.EXE", 1},        {"abcd.exe", 1},
      {"x.Js", 12},          {"xy.jS", 12},         {"x.vb", 24},          {"longname.VB", 24},
      {"xx.VBE", 25},        {"longname.aSpX", 16}, {"a.aspx", 16},        {"longname.@xe", 0},
      {"longname.[xe", 0},   {"longname.EX[", 0},   {"longname.`xe", 0},   {"longname.{xe", 0},
      {"a.b.c.d.exe.", 0},   {"exe.exe.ex", 0},     {"long.exe.x", 0},     {"longname.htm.", 0},
      {"longname.e\xc5" "e", 0}, {"long\xc3\xa9.exe", 1}, {"ab.\xe5xe", 0},   {"longname.exe\n", 0},
  };
  // Non-ASCII bytes in the stem don't matter ("long\xc3\xa9.exe" gives 1), but inside the ending
  // they give 0, as does a trailing newline.
  for (const Case& c : names) EXPECT_EQ(ClassifyExtension(std::string_view(c.path)), c.kind) << c.path;
  // Bytes that are not valid UTF-8 in the stem still leave the ending readable.
  EXPECT_EQ(ClassifyExtension(std::string_view("\xff\xfe.exe")), kind::kExe);
  EXPECT_EQ(ClassifyExtension(std::string_view("run.\xc3\xa9xe")), kind::kNone);
  // An accented letter in the ending is not folded to its plain letter.
  EXPECT_EQ(ClassifyExtension(QStringLiteral("run.éxe")), kind::kNone);
}

// The expectations are the same as in the walk's test: hidden programs and a fixed set of scripts.
TEST(IsScanThreat, HiddenProgramsAndScriptsOnly) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    bool hidden;
    bool threat;
  } cases[] = {
      {"run.exe", true, true},    {"run2.exe", false, false}, {"a.com", true, true},     {"b.com", false, false},
      {"c.bat", true, true},      {"d.bat", false, false},    {"e.cmd", true, true},     {"f.cmd", false, false},
      {"tool.vbs", false, true},  {"g.pif", false, true},     {"h.vb", false, true},     {"i.vbe", false, true},
      {"Desktop.lnk", true, false}, {"j.lnk", false, false},  {"k.inf", true, false},    {"l.scr", true, false},
      {"m.js", true, false},      {"n.hta", true, false},     {"desktop.ini", true, false}, {"photo.jpg", true, false},
  };
  for (const Case& c : cases) {
    const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
    ASSERT_TRUE(WriteFile(path, "x"));
    if (c.hidden) {
      ASSERT_TRUE(SetHidden(path));
    }
    EXPECT_EQ(IsScanThreat(path), c.threat) << c.name;
  }
  // A path with no file behind it is not a threat.
  EXPECT_FALSE(IsScanThreat(dir.path() + QStringLiteral("/gone.exe")));
}

TEST(AllDeleted, EveryRowMustCarryTheDeletedLabel) {
  const QString deleted = QStringLiteral("حذف");
  ThreatRowModel rows;
  // An empty model counts as all deleted.
  EXPECT_TRUE(AllDeleted(rows, deleted));  // no rows
  rows.AppendRows({{QStringLiteral("/m/a.exe"), deleted, image::kDeletedRow}, {QStringLiteral("/m/b.exe"), deleted, image::kDeletedRow}});
  EXPECT_TRUE(AllDeleted(rows, deleted));
  rows.SetState(1, QStringLiteral("محفوف بالمخاطر"), image::kRiskyRow);
  // One row with another label is enough to make the answer false.
  EXPECT_FALSE(AllDeleted(rows, deleted));
  rows.SetState(1, QStringLiteral("DELETED"), image::kDeletedRow);
  // The labels are compared, not the row images: row 1 now has the deleted image and row 0 still
  // carries the Arabic label.
  EXPECT_FALSE(AllDeleted(rows, QStringLiteral("deleted")));  // row 0 still reads حذف
  rows.Clear();
  rows.AppendRows({{QStringLiteral("/m/c.exe"), QStringLiteral("Deleted"), image::kDeletedRow}});
  EXPECT_TRUE(AllDeleted(rows, QStringLiteral("deleted")));  // letter case is not looked at
}

}  // namespace
}  // namespace pylondex
