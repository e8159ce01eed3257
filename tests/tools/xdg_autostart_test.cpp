// Whether the session starts an autostart entry, rule by rule: Hidden, X-GNOME-Autostart-enabled,
// OnlyShowIn/NotShowIn against the session's desktops, and TryExec.
#include "tools/xdg_autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop/desktop_entry.h"
#include "tests/support/file_bytes.h"

namespace pylondex {
namespace {

// Fixture whose temporary folder holds a small search path and home folder, so TryExec lookups are
// judged against files whose presence and modes each test controls.
class InEffect : public ::testing::Test {
 protected:
  // Four files with chosen modes: 0755 makes present, with space and mine runnable, while 0644
  // leaves plain readable but not runnable. This lets the TryExec cases tell a file that is only
  // found from one that is found and runnable. A failed write or chmod is reported, but the tests
  // still run.
  InEffect() {
    EXPECT_TRUE(testing::WriteBytes(Bin() + "/present", "#!/bin/sh\n"));
    EXPECT_EQ(::chmod(QFile::encodeName(Bin() + "/present").constData(), 0755), 0);
    EXPECT_TRUE(testing::WriteBytes(Bin() + "/plain", "text"));
    EXPECT_EQ(::chmod(QFile::encodeName(Bin() + "/plain").constData(), 0644), 0);
    EXPECT_TRUE(testing::WriteBytes(Bin() + "/with space", "#!/bin/sh\n"));
    EXPECT_EQ(::chmod(QFile::encodeName(Bin() + "/with space").constData(), 0755), 0);
    // mine lies below the home folder that Starts hands to IsInEffect, for the TryExec=tools/mine
    // case that resolves a relative path against home.
    EXPECT_TRUE(testing::WriteBytes(dir_.path() + "/home/tools/mine", "#!/bin/sh\n"));
    EXPECT_EQ(::chmod(QFile::encodeName(dir_.path() + "/home/tools/mine").constData(), 0755), 0);
  }
  // Bin is the second folder of the search path that Starts builds; the first, /nonexistent, is a
  // folder the lookup must pass over before it reaches Bin.
  QString Bin() const { return dir_.path() + "/bin"; }

  // Whether an entry of these lines is in effect for a session on these desktops.
  bool Starts(const QByteArray& lines, const QStringList& desktops) {
    // Each case's lines are appended after a fixed header, so they land in [Desktop Entry] after
    // Type and Exec unless they open another group themselves. The desktops, the search path and
    // the home folder are passed to IsInEffect in that order.
    platform::DesktopEntry entry;
    EXPECT_TRUE(entry.Parse("[Desktop Entry]\nType=Application\nExec=x\n" + lines));
    return IsInEffect(entry, {desktops, "/nonexistent:" + Bin(), dir_.path() + "/home"});
  }

  QTemporaryDir dir_;
};

// One row of a table: a label for failure output, the lines appended to the entry, the session's
// desktops and the expected answer.
struct Case {
  const char* what;
  QByteArray lines;
  QStringList desktops;
  bool starts;
};

// Only the exact key Hidden in the exact group [Desktop Entry] counts, and only with the value
// true or 1; blanks after the value are ignored. True, yes and a lower-case key all leave the
// entry in effect. When a key repeats, the last one wins, even after another group has reopened
// [Desktop Entry]. A false X-GNOME-Autostart-enabled turns the entry off whatever the session's
// desktop.
TEST_F(InEffect, HiddenAndGnomesAutostartSwitch) {
  const QStringList gnome{"GNOME"};
  const Case cases[] = {
      {"a plain entry", "", gnome, true},
      {"Hidden=true", "Hidden=true\n", gnome, false},
      {"Hidden=1", "Hidden=1\n", gnome, false},
      {"Hidden=true with blanks after it", "Hidden=true \n", gnome, false},
      {"Hidden=false", "Hidden=false\n", gnome, true},
      {"Hidden in another case of letters", "Hidden=True\n", gnome, true},
      {"Hidden=yes is no boolean", "Hidden=yes\n", gnome, true},
      {"a key named hidden is another key", "hidden=true\n", gnome, true},
      {"the last Hidden counts", "Hidden=true\nHidden=false\n", gnome, true},
      {"the last Hidden counts the other way", "Hidden=false\nHidden=true\n", gnome, false},
      {"Hidden in a lower-case group", "[desktop entry]\nHidden=true\n", gnome, true},
      {"Hidden in the group named again", "[Other]\nHidden=false\n[Desktop Entry]\nHidden=true\n", gnome, false},
      {"X-GNOME-Autostart-enabled=false", "X-GNOME-Autostart-enabled=false\n", gnome, false},
      {"X-GNOME-Autostart-enabled=0", "X-GNOME-Autostart-enabled=0\n", gnome, false},
      {"X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=true\n", gnome, true},
      {"the switch in another case of letters", "X-GNOME-Autostart-Enabled=false\n", gnome, true},
      {"the switch on any desktop", "X-GNOME-Autostart-enabled=false\n", {"KDE"}, false},
  };
  // All cases share one loop, so streaming c.what names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(Starts(c.lines, c.desktops), c.starts) << c.what;
}

// The session's desktops are taken in order, and the first one named by either list decides. With
// {"ubuntu","GNOME"}, NotShowIn=ubuntu refuses before GNOME in OnlyShowIn is reached; reversed,
// GNOME matches OnlyShowIn first. A desktop in both lists starts, so OnlyShowIn is checked first.
// An empty OnlyShowIn, or no known desktop, refuses. A list that isn't UTF-8 is ignored as if
// absent.
TEST_F(InEffect, OnlyShowInAndNotShowInAgainstTheSessionsDesktops) {
  const Case cases[] = {
      {"OnlyShowIn naming the desktop", "OnlyShowIn=GNOME;\n", {"GNOME"}, true},
      {"OnlyShowIn naming another", "OnlyShowIn=KDE;\n", {"GNOME"}, false},
      {"OnlyShowIn naming one of the session's desktops", "OnlyShowIn=KDE;GNOME;\n", {"ubuntu", "GNOME"}, true},
      {"OnlyShowIn in another case of letters", "OnlyShowIn=gnome;\n", {"GNOME"}, false},
      {"OnlyShowIn with no desktop known", "OnlyShowIn=GNOME;\n", {}, false},
      {"an empty OnlyShowIn", "OnlyShowIn=\n", {"GNOME"}, false},
      {"a key named onlyshowin is another key", "onlyshowin=KDE;\n", {"GNOME"}, true},
      {"the last OnlyShowIn counts", "OnlyShowIn=KDE;\nOnlyShowIn=GNOME;\n", {"GNOME"}, true},
      {"OnlyShowIn that isn't UTF-8 is no list", "OnlyShowIn=KDE;\xFF;\n", {"GNOME"}, true},
      {"NotShowIn naming the desktop", "NotShowIn=GNOME;\n", {"GNOME"}, false},
      {"NotShowIn naming another", "NotShowIn=KDE;\n", {"GNOME"}, true},
      {"NotShowIn naming one of the session's desktops", "NotShowIn=KDE;ubuntu\n", {"ubuntu", "GNOME"}, false},
      {"NotShowIn with no desktop known", "NotShowIn=GNOME;\n", {}, true},
      {"the first desktop named by either list decides", "OnlyShowIn=GNOME;\nNotShowIn=ubuntu;\n", {"ubuntu", "GNOME"},
       false},
      {"the other way round", "OnlyShowIn=GNOME;\nNotShowIn=ubuntu;\n", {"GNOME", "ubuntu"}, true},
      {"a desktop in both lists", "OnlyShowIn=GNOME;\nNotShowIn=GNOME;\n", {"GNOME"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Starts(c.lines, c.desktops), c.starts) << c.what;
}

// A bare name is searched along the path, a relative path is taken from home, and an absolute path
// must be a runnable file, so a folder fails. An empty or non-UTF-8 TryExec is ignored. The \s
// escape is undone, so with\sspace finds the file named "with space".
TEST_F(InEffect, TryExecMustBeFoundAndExecutable) {
  const QStringList gnome{"GNOME"};
  const Case cases[] = {
      {"a name on the path", "TryExec=present\n", gnome, true},
      {"a name on no folder of the path", "TryExec=absent\n", gnome, false},
      {"a file that can't be run", "TryExec=plain\n", gnome, false},
      {"an absolute path", "TryExec=" + Bin().toUtf8() + "/present\n", gnome, true},
      {"an absolute path that can't be run", "TryExec=" + Bin().toUtf8() + "/plain\n", gnome, false},
      {"an absolute path to a folder", "TryExec=" + Bin().toUtf8() + "\n", gnome, false},
      {"a missing absolute path", "TryExec=/nonexistent/present\n", gnome, false},
      {"a path from the home folder", "TryExec=tools/mine\n", gnome, true},
      {"an empty TryExec", "TryExec=\n", gnome, true},
      {"escapes undone", "TryExec=with\\sspace\n", gnome, true},
      {"a key named tryexec is another key", "tryexec=absent\n", gnome, true},
      {"the last TryExec counts", "TryExec=absent\nTryExec=present\n", gnome, true},
      {"a TryExec that isn't UTF-8 is no name", "TryExec=\xFF\n", gnome, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Starts(c.lines, c.desktops), c.starts) << c.what;
}

}  // namespace
}  // namespace pylondex
