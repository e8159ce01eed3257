#pragma once
// The ids of the program's images (LoadImage, LoadPixmap), one image per id in res/images/.
namespace pylondex::image {

inline constexpr int kApplication = 128;

// Navigation buttons, one per page, in page order.
inline constexpr int kHomePage = 138;
inline constexpr int kShieldPage = 137;
inline constexpr int kScanPage = 139;
inline constexpr int kDataProtectionPage = 140;
inline constexpr int kToolsPage = 141;
inline constexpr int kQuarantinePage = 142;

// The top bar.
inline constexpr int kProtected = 144;
inline constexpr int kProtectedHot = 143;  // while the pointer is over it
inline constexpr int kThreat = 194;
inline constexpr int kSettings = 147;
inline constexpr int kHelp = 148;

// The pop-up.
inline constexpr int kScanning = 139;
inline constexpr int kNoThreats = 189;

// The shield page.
inline constexpr int kSafeOpen = 190;
inline constexpr int kDeletedRow = 196;
inline constexpr int kRiskyRow = 197;

// The vaccination dialog's computer state.
inline constexpr int kNotVaccinated = 161;
inline constexpr int kVaccinated = 162;

// The home page.
inline constexpr int kResidentShields = 156;
inline constexpr int kDataLossPrevention = 157;
inline constexpr int kStartUpdate = 160;
inline constexpr int kProductVersion = 163;

// The data protection page.
inline constexpr int kAccessControl = 263;
inline constexpr int kDriveLock = 264;

// No tray: the top bar's button with the tray menu's commands.
inline constexpr int kTrayCommands = 980;

// The scan page: the four frames of its animation, in the order they play, the suspicious row and
// the vaccination button. Deleted rows show kDeletedRow.
inline constexpr int kScanFrames[] = {198, 199, 200, 201};
inline constexpr int kSuspiciousRow = 195;
inline constexpr int kVaccination = 220;

// The tools page.
inline constexpr int kRepairTool = 270;
inline constexpr int kDiskCleanTool = 271;
inline constexpr int kStartupListTool = 272;

}  // namespace pylondex::image
