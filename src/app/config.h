// The configuration the program ships with; there is no configuration file.
#pragma once

namespace quiltpad::config {

inline constexpr const char* kProductName = "quiltpad";
inline constexpr const char* kVersion = "0.4.0";
// Names the single-instance bus name and the configuration folder.
inline constexpr const char* kIdentifier = "org.quiltpad.Quiltpad";
inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kWindowTitle = "quiltpad";
inline constexpr int kWindowWidth = 1100;
inline constexpr int kWindowHeight = 750;

}  // namespace quiltpad::config
