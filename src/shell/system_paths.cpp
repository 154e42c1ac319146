/*
 * Finds directories from the environment and from the running executable's own path, with a
 * Windows and a Linux branch in each public function. A failed lookup gives an empty path, which
 * callers must test for.
 */
#include "shell/system_paths.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

std::filesystem::path fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path userConfigDirectory() {
#ifdef _WIN32
  return fromEnvironment("APPDATA");
#else
  const std::filesystem::path xdg = fromEnvironment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset, and HOME decides instead.
  if (!xdg.empty() && xdg.is_absolute()) return xdg;
  const std::filesystem::path home = fromEnvironment("HOME");
  return home.empty() ? home : home / ".config";
#endif
}

std::filesystem::path programDirectory() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // A result of MAX_PATH means the name was cut short, so it is refused like a failure.
  if (n == 0 || n >= MAX_PATH) return {};
  return std::filesystem::path(buffer).parent_path();
#else
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
#endif
}

std::filesystem::path installedConfigDirectory() {
  const std::filesystem::path program = programDirectory();
  if (program.empty()) return {};
#ifdef _WIN32
  return program;
#else
  // A program in /opt/x/bin gives /opt/x/share/vendrake.
  return program.parent_path() / "share" / "vendrake";
#endif
}
