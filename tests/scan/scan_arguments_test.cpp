// The command line of pylondex-scan.
#include <gtest/gtest.h>

#include "scan/scan_arguments.h"

namespace pylondex::scan {
namespace {

// Each case gives the arguments after the program's name and every field the parse must yield. An
// unknown option such as "--jsn" sets error but still leaves the folder after it in folders. "-d"
// is not taken as --delete, and a lone "-" is a folder, not an option.
TEST(ScanArguments, OptionsAndFolders) {
  const struct {
    QStringList arguments;
    bool json, remove, help, version;
    QStringList folders;
    bool error;
  } cases[] = {
      {{}, false, false, false, false, {}, false},
      {{QStringLiteral("/media/a"), QStringLiteral("b")}, false, false, false, false, {QStringLiteral("/media/a"), QStringLiteral("b")}, false},
      {{QStringLiteral("--json"), QStringLiteral("x"), QStringLiteral("--delete")}, true, true, false, false, {QStringLiteral("x")}, false},
      {{QStringLiteral("-h")}, false, false, true, false, {}, false},
      {{QStringLiteral("--help"), QStringLiteral("--version")}, false, false, true, true, {}, false},
      // After "--" an option's spelling is a folder's name.
      {{QStringLiteral("--"), QStringLiteral("--json"), QStringLiteral("-x")}, false, false, false, false,
       {QStringLiteral("--json"), QStringLiteral("-x")}, false},
      {{QStringLiteral("-")}, false, false, false, false, {QStringLiteral("-")}, false},
      {{QStringLiteral("--jsn"), QStringLiteral("x")}, false, false, false, false, {QStringLiteral("x")}, true},
      {{QStringLiteral("-d")}, false, false, false, false, {}, true},
  };
  for (const auto& c : cases) {
    const ScanArguments parsed = ParseScanArguments(c.arguments);
    // The arguments joined by spaces label each failed expectation, so a failure names its case.
    const std::string shown = c.arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(parsed.json, c.json) << shown;
    EXPECT_EQ(parsed.remove, c.remove) << shown;
    EXPECT_EQ(parsed.help, c.help) << shown;
    EXPECT_EQ(parsed.version, c.version) << shown;
    EXPECT_EQ(parsed.folders, c.folders) << shown;
    // Only whether error is empty is compared here; the message's wording is checked in
    // AnUnknownOptionIsNamed.
    EXPECT_EQ(!parsed.error.isEmpty(), c.error) << shown;
  }
}

// The message must quote the option as the user typed it, so the rejected spelling can be seen.
TEST(ScanArguments, AnUnknownOptionIsNamed) {
  EXPECT_TRUE(ParseScanArguments({QStringLiteral("--deleet")}).error.contains(QStringLiteral("--deleet")));
}

}  // namespace
}  // namespace pylondex::scan
