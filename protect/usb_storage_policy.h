#pragma once
// The system policy values that lock USB storage, kept in the machine hive: "WriteProtect" under the
// storage policy key makes USB storage read-only; "NoDrives" and "NoViewOnDrive" under the Explorer
// policy key hide and close the drive letters whose bits they set.
#include <QLatin1String>

namespace pylondex {

inline constexpr QLatin1String kStoragePolicyKey("SYSTEM\\CurrentControlSet\\Control\\StorageDevicePolicies");
inline constexpr QLatin1String kExplorerPolicyKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\Explorer");
inline constexpr QLatin1String kWriteProtectValue("WriteProtect");
inline constexpr QLatin1String kNoDrivesValue("NoDrives");
inline constexpr QLatin1String kNoViewOnDriveValue("NoViewOnDrive");

// What the values in the hive ask for now. A value that is missing or can't be read asks for nothing.
struct UsbStoragePolicy {
  bool readOnly = false;  // "WriteProtect" is not 0
  bool hidden = false;    // "NoDrives" or "NoViewOnDrive" is not 0
  bool operator==(const UsbStoragePolicy&) const = default;
};

UsbStoragePolicy ReadUsbStoragePolicy();

}  // namespace pylondex
