#pragma once
// The ids of the string table's texts that the program shows (LoadString). Windows, pages and tests
// name a text by its constant here, never by its number.
namespace pylondex::text {

// Navigation buttons, one per page, in page order.
inline constexpr int kHomePage = 136;
inline constexpr int kShieldPage = 137;
inline constexpr int kScanPage = 138;
inline constexpr int kDataProtectionPage = 139;
inline constexpr int kToolsPage = 140;
inline constexpr int kQuarantinePage = 141;

// The top bar.
inline constexpr int kProtected = 142;
inline constexpr int kDeleteTheThreats = 143;
inline constexpr int kHelp = 146;
inline constexpr int kSettings = 147;

// The tray icon, its menu and help.
inline constexpr int kTrayTip = 186;
inline constexpr int kOpenMainWindow = 187;
inline constexpr int kQuit = 188;
inline constexpr int kUpdate = 189;
inline constexpr int kScanDrives = 192;
inline constexpr int kSafeOpenDrives = 193;
inline constexpr int kHelpMissing = 194;

// The pop-up.
inline constexpr int kScanning = 196;
inline constexpr int kNoThreats = 198;

// The shield page.
inline constexpr int kShieldTitle = 200;
inline constexpr int kShieldDescription = 201;
inline constexpr int kThreatColumn = 202;
inline constexpr int kStateColumn = 203;
inline constexpr int kDelete = 205;
inline constexpr int kDeleteAll = 206;
inline constexpr int kSafeOpenTitle = 207;
inline constexpr int kSafeOpenDescription = 208;
inline constexpr int kRisky = 209;
inline constexpr int kDeleted = 210;
inline constexpr int kDrivesBusy = 211;
inline constexpr int kDeleteFailed = 213;
inline constexpr int kMaybeReadOnly = 214;
inline constexpr int kDeleteThreatsFirst = 215;

// Data protection and the registry.
inline constexpr int kRegistryAccessFailed = 248;
inline constexpr int kDataLossPrevention = 253;

// Passwords.
inline constexpr int kNoAdminRights = 269;
inline constexpr int kSetPasswordTitle = 271;
inline constexpr int kOldPassword = 272;
inline constexpr int kNewPassword = 273;
inline constexpr int kConfirmPassword = 274;
inline constexpr int kSetPasswordOk = 275;
inline constexpr int kSetPasswordCancel = 276;
inline constexpr int kWrongPassword = 277;
inline constexpr int kPasswordsDiffer = 278;
inline constexpr int kVerifyPasswordTitle = 279;
inline constexpr int kVerifyPasswordPrompt = 280;
inline constexpr int kPassword = 281;
inline constexpr int kVerifyPasswordOk = 282;
inline constexpr int kVerifyPasswordCancel = 283;
inline constexpr int kPasswordNotStored = 284;

// The tools page.
inline constexpr int kToolsTitle = 286;
inline constexpr int kToolsDescription = 287;
inline constexpr int kDiskCleanTool = 288;
inline constexpr int kDiskCleanToolDescription = 289;
inline constexpr int kRepairTool = 290;
inline constexpr int kRepairToolDescription = 291;
inline constexpr int kStartupListTool = 294;
inline constexpr int kStartupListToolDescription = 295;

// The system-repair window.
inline constexpr int kRepairTitle = 290;
inline constexpr int kRepairNotNeeded = 247;
inline constexpr int kRepairContentColumn = 303;
inline constexpr int kRepairStatusColumn = 304;
inline constexpr int kRepairStart = 305;
inline constexpr int kRepairRestored = 306;
inline constexpr int kRepairDone = 307;

// The start-up programs window.
inline constexpr int kStartupListTitle = 294;
inline constexpr int kStartupNameColumn = 309;
inline constexpr int kStartupCommandColumn = 310;
inline constexpr int kStartupLocationColumn = 311;
inline constexpr int kStartupRefresh = 312;
inline constexpr int kStartupDisable = 313;
inline constexpr int kStartupDisableQuestion = 314;
inline constexpr int kAutostartEntryUnwritable = 960;  // the user's autostart folder can't be written
inline constexpr int kSelectAllRows = 961;              // a tool window's list: the corner button

// Texts of the windows themselves that have no string-table id of their own; they live in the same
// table, in a range the string table never uses.
inline constexpr int kProductName = 901;      // "Keldrum Guardian": main window and pop-up captions
inline constexpr int kAutoDeleteBox = 902;    // the shield page's automatic-deletion check box
inline constexpr int kUpdaterFailed = 903;    // the update program could not be started

}  // namespace pylondex::text
