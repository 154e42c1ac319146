#pragma once
// Where the system keeps things: the user's configuration directory and the directory
// of the running program. The one place that knows the systems apart for paths.

#include <filesystem>

// $XDG_CONFIG_HOME or ~/.config on Linux, %APPDATA% on Windows; empty when unknown.
std::filesystem::path userConfigDirectory();
// The directory of the running program; empty when unknown.
std::filesystem::path programDirectory();
// Where an installation keeps the configuration: share/vendrake beside the program's
// bin/ (or games/) on Linux, the program's own directory on Windows.
std::filesystem::path installedConfigDirectory();
