/*
 * Locates vendrake.ini and copies its settings into the global inOut. Each line is split into a
 * key and a value, the key is looked up in the option registry, relative paths in the value are
 * put under the base directory, and only then is the value parsed and stored. A line that cannot
 * be used costs at most a warning, and reading goes on with the next.
 */
#include "shell/configuration.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/in_out.h"
#include "shell/options.h"
#include "shell/system_paths.h"

namespace {

// Reads one line of any length, ended by LF, CR LF or CR; only its first
// PathSize - 1 characters are kept. False at the end of the file; `cut` tells
// whether characters were dropped.
bool readLine(std::FILE* file, char (&line)[PathSize], bool& cut) {
  int c = std::getc(file);
  if (c == EOF) return false;
  int n = 0;
  cut = false;
  for (; c != EOF && c != '\n' && c != '\r'; c = std::getc(file)) {
    if (n < PathSize - 1)
      line[n++] = static_cast<char>(c);
    else
      cut = true;
  }
  // CR LF counts as one line end. After a lone CR the character read ahead belongs to the next
  // line, so it goes back to the stream.
  if (c == '\r' && (c = std::getc(file)) != '\n' && c != EOF) std::ungetc(c, file);
  line[n] = 0;
  return true;
}

// The match is exact, case included; an option without an iniKey cannot be set from the file.
const OptionDesc* byKey(const char* key) {
  int count = 0;
  const OptionDesc* descs = optionDescs(count);
  for (int i = 0; i < count; ++i)
    if (descs[i].iniKey && std::string(descs[i].iniKey) == key) return &descs[i];
  return nullptr;
}

// `value` with its relative paths (each of a list) starting at `base`.
std::string rebased(const OptionDesc& desc, const std::string& value, const std::filesystem::path& base) {
  if (base.empty() || desc.path == PathKind::None) return value;
  // The evaluation's words are no files.
  if (desc.id == OptionId::EvalFile && (value == "none" || value == "builtin")) return value;
  auto one = [&base](const std::string& path) {
    const std::filesystem::path p(path);
    return path.empty() || p.is_absolute() || p.has_root_directory() ? path : (base / p).string();
  };
  if (desc.path == PathKind::File) return one(value);
  std::string out, entry;
  // The added separator flushes the last entry and is popped again below: with base /cfg, "a,/b"
  // grows to "/cfg/a,/b;" and ends as "/cfg/a,/b".
  for (char c : value + ";") {
    if (c != ',' && c != ';') {
      entry += c;
      continue;
    }
    out += one(entry) + c;
    entry.clear();
  }
  out.pop_back();
  return out;
}

}  // namespace

std::filesystem::path findConfiguration() {
  std::error_code error;
  const std::filesystem::path here = "vendrake.ini";
  if (std::filesystem::is_regular_file(here, error)) return here;
  for (const std::filesystem::path& dir : {userConfigDirectory() / "vendrake", installedConfigDirectory()}) {
    // An empty user directory leaves just the relative path vendrake, which would be looked up
    // under the working directory.
    if (dir.empty() || dir == "vendrake") continue;
    const std::filesystem::path file = dir / "vendrake.ini";
    if (std::filesystem::is_regular_file(file, error)) return file;
  }
  return {};
}

void readConfiguration(bool report) {
  const std::filesystem::path file = findConfiguration();
  if (file.empty()) {
    if (report) std::printf("No configuration file!\n");
    return;
  }
  // A file in the working directory gets an empty base, which leaves its relative paths as
  // written.
  const bool here = file == "vendrake.ini";
  readConfiguration(file.string().c_str(), report, here ? std::filesystem::path() : file.parent_path());
}

void readConfiguration(const char* fileName, bool report, const std::filesystem::path& base) {
  std::FILE* f = std::fopen(fileName, "r");
  if (!f) {
    if (report) std::printf("No configuration file!\n");
    return;
  }
  char line[PathSize];
  char key[PathSize], value[PathSize];
  bool cut = false;
  for (int number = 1; readLine(f, line, cut); ++number) {
    // Blank lines, keys without a value and comments drop out before the length check, so an
    // overlong comment causes no warning. The value ends at its first blank.
    if (std::sscanf(line, "%4095s %4095s", key, value) < 2 || key[0] == '#') continue;
    if (cut) {
      std::fprintf(stderr, "%s: line %d is longer than %d characters: ignored\n", fileName, number, PathSize - 1);
      continue;
    }
    const OptionDesc* desc = byKey(key);
    if (!desc) continue;
    OptionValue parsed;
    std::string warning;
    const bool usable = parseOptionValue(*desc, rebased(*desc, value, base), OptionOrigin::Ini, inOut, parsed, warning);
    if (!warning.empty()) std::fprintf(stderr, "%s: %s\n", fileName, warning.c_str());
    if (usable) storeOption(nullptr, inOut, *desc, parsed);
  }
  std::fclose(f);
  std::error_code error;
  // Checked after the whole file, so only the path that finally stands is reported; it stays set.
  if (inOut.bookPath[0] && !std::filesystem::exists(inOut.bookPath, error))
    std::fprintf(stderr, "%s: BOOK_PATH %s: no such file\n", fileName, inOut.bookPath);
}
