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
inline constexpr int kPopupCloseName = 941;  // the accessible name of a close box (pop-up, balloon) that shows a cross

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
inline constexpr int kShieldResultsName = 940;  // the accessible name of the list of threats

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

// The vaccination dialog.
inline constexpr int kVaccineTitle = 246;
inline constexpr int kComputerVaccineTitle = 236;
inline constexpr int kComputerVaccineDescription = 237;
inline constexpr int kComputerVaccinated = 238;
inline constexpr int kComputerNotVaccinated = 239;
inline constexpr int kVaccinateComputer = 240;
inline constexpr int kRemoveComputerVaccine = 241;
inline constexpr int kUsbVaccineTitle = 242;
inline constexpr int kUsbVaccineDescription = 243;
inline constexpr int kVaccinateUsb = 244;
inline constexpr int kRemoveUsbVaccine = 245;
inline constexpr int kVaccineNotNeeded = 247;
inline constexpr int kVaccineNoUsbDrive = 231;
inline constexpr int kUsbVaccineFailed = 249;
inline constexpr int kUsbVaccineDone = 250;
inline constexpr int kUsbVaccineRemoved = 251;
inline constexpr int kVaccineReadMe = 252;

// The disk-clean window.
inline constexpr int kCleanTitle = 288;
inline constexpr int kCleanContentColumn = 297;
inline constexpr int kCleanStatusColumn = 298;
inline constexpr int kCleanStart = 299;
inline constexpr int kCacheEntryDeleted = 300;
inline constexpr int kEmptyTrash = 301;
inline constexpr int kCleanSucceeded = 302;

// The home page.
inline constexpr int kProtectionStatus = 151;
inline constexpr int kProtectionStatusDescription = 152;
inline constexpr int kResidentShields = 149;
inline constexpr int kResidentShieldsDescription = 150;
inline constexpr int kDataLossPreventionItem = 154;
inline constexpr int kDataLossPreventionDescription = 155;
inline constexpr int kStartUpdate = 160;
inline constexpr int kStartUpdateDescription = 161;
inline constexpr int kProductVersionLabel = 164;
inline constexpr int kProductVersion = 165;
inline constexpr int kCheckingUpdates = 328;
inline constexpr int kCheckingUpdatesDescription = 329;
inline constexpr int kUpdatesFound = 330;
inline constexpr int kUpdatesFoundDescription = 331;
inline constexpr int kUpdateCheckFailedDescription = 920;  // the update program ended with a failure
inline constexpr int kHomeLink = 334;
inline constexpr int kHomeLinkTip = 335;
inline constexpr int kSupportLink = 336;
inline constexpr int kSupportLinkTip = 337;

// The data protection page (its heading's caption is kDataLossPrevention above).
inline constexpr int kDataLossDescription = 254;
inline constexpr int kAccessControlTitle = 255;
inline constexpr int kAccessControlOpen = 256;     // description while unlocked
inline constexpr int kAccessControlLocked = 261;   // description while locked
inline constexpr int kDriveLockTitle = 257;
inline constexpr int kDriveLockOpen = 258;         // description while unlocked
inline constexpr int kDriveLockLocked = 262;       // description while locked
inline constexpr int kLock = 263;                  // a switch's caption while its lock is open
inline constexpr int kUnlock = 264;                // a switch's caption while its lock is on
inline constexpr int kRestartNeeded = 267;
inline constexpr int kRemoveUsbDrives = 268;
inline constexpr int kOperationFailed = 285;
inline constexpr int kDriveLockIsOn = 296;

// No tray: the top bar's button with the tray menu's commands.
inline constexpr int kTrayCommands = 980;

// The quarantine page.
inline constexpr int kQuarantineTitle = 315;
inline constexpr int kQuarantineDescription = 316;
inline constexpr int kOriginColumn = 317;
inline constexpr int kQuarantineColumn = 318;
inline constexpr int kRefresh = 319;
inline constexpr int kRestore = 320;
inline constexpr int kEmptyQuarantine = 321;
inline constexpr int kRestoreTip = 322;
inline constexpr int kEmptyQuarantineTip = 323;
inline constexpr int kRestoredToOrigin = 324;
inline constexpr int kRestoreFailed = 325;
inline constexpr int kRestoredToDesktop = 326;

// The scan page.
inline constexpr int kScanTitle = 216;
inline constexpr int kScanDescription = 217;
inline constexpr int kScanThreatColumn = 218;
inline constexpr int kScanStateColumn = 219;
inline constexpr int kScan = 220;
inline constexpr int kStop = 221;
inline constexpr int kScanDelete = 222;
inline constexpr int kScanDeleteAll = 223;
inline constexpr int kVaccinationButtonTitle = 224;
inline constexpr int kVaccinationButtonDescription = 225;
inline constexpr int kScanDeleted = 227;
inline constexpr int kScanDrivesBusy = 228;
inline constexpr int kSuspicious = 229;
inline constexpr int kScanDeleteFailed = 230;
inline constexpr int kNoUsbDrive = 231;
inline constexpr int kNoThreatsDetected = 232;
inline constexpr int kThreatsDetected = 233;
inline constexpr int kAllThreatsDeleted = 234;
inline constexpr int kScanInProgress = 235;
// Accessible names of the scan page's controls that show no text of their own.
inline constexpr int kScanAnimationName = 910;
inline constexpr int kScanResultsName = 911;
inline constexpr int kScanStatusName = 912;
// Signature checks through ClamAV's daemon: off, or stopped during a scan (the scan's status, the home page).
inline constexpr int kSignatureChecksOff = 970;
inline constexpr int kSignatureTimedOut = 971;
inline constexpr int kSignatureLost = 972;
inline constexpr int kSignatureNotClamd = 973;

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

// Protected changes, made by the privileged helper.
inline constexpr int kHelperUnavailable = 974;        // the helper can't be reached on the system bus
inline constexpr int kDesktopHasNoAutorunSetting = 975;  // vaccination: no desktop setting to change

// Texts of the windows themselves that have no string-table id of their own; they live in the same
// table, in a range the string table never uses.
inline constexpr int kProductName = 901;      // "Keldrum Guardian": main window and pop-up captions
inline constexpr int kAutoDeleteBox = 902;    // the shield page's automatic-deletion check box
inline constexpr int kUpdaterFailed = 903;    // the update program could not be started

}  // namespace pylondex::text
