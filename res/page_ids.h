#pragma once
// The main window's pages, numbered as their navigation buttons are ordered (1000 to 1005 hold pages
// 1 to 6). 0 is no page.
namespace pylondex::page {

inline constexpr int kNone = 0;
inline constexpr int kHome = 1;
inline constexpr int kShield = 2;
inline constexpr int kScan = 3;
inline constexpr int kDataProtection = 4;
inline constexpr int kTools = 5;
inline constexpr int kQuarantine = 6;
inline constexpr int kCount = 6;

}  // namespace pylondex::page
