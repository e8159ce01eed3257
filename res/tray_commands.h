#pragma once
// The commands of the tray icon's menu.
namespace pylondex::tray {

inline constexpr int kQuit = 32772;
inline constexpr int kOpenMainWindow = 32774;
inline constexpr int kScan = 32775;
inline constexpr int kUpdate = 32776;
inline constexpr int kSafeOpen = 32778;

}  // namespace pylondex::tray
