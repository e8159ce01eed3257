#pragma once
// The desktop's own settings (GSettings), through the `gsettings` tool (found by FindSystemProgram).
// Each call runs the tool once, waits a bounded time for it and reads a bounded answer.
#include <QString>

#include <optional>

namespace pylondex::platform {

// The value of `key` in `schema` as the tool prints it ("true", "'text'", ...); nothing when the
// tool is missing, the schema or key is not installed, or the tool fails.
std::optional<QString> ReadDesktopSetting(const QString& schema, const QString& key);

// Sets `key` to `value` (in the tool's syntax) and reads it back: true only when the value read is
// the one set. The tool answers success even when its store dropped the change (a dconf store
// without a session bus), so the answer comes from the reading.
bool WriteDesktopSetting(const QString& schema, const QString& key, const QString& value);

}  // namespace pylondex::platform
