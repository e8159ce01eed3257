#pragma once
// What the data-protection locks wrote, read back from the machine hive.
#include <QString>

#include <optional>

namespace pylondex::testing {

// The policy values; nullopt when missing.
std::optional<quint32> WriteProtect();
std::optional<quint32> NoDrives();
std::optional<quint32> NoViewOnDrive();

// A text setting of the program ("access", "drive", ...); "none" when missing.
QString Setting(const QString& valueName);

}  // namespace pylondex::testing
