// The settings file's reader and writer on a file of 16 MiB of empty lines around the window's
// section: the time of each step and the peak memory of the process.
// Usage: orvalen-settings-bench [MIB]   (default 16)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/ini_file.h"

namespace {

// Reads the VmHWM line of /proc/self/status, the peak resident size in KiB. atol starts just after
// the six-character key, skips the spaces and stops at " kB". Returns -1 when no such line is
// found.
long PeakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

// Each step is timed on its own by restarting start, so the parse, the 26 reads, the 26 writes and
// the output are reported separately.
int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  };
  // The size in MiB comes from the first argument. strtoul gives 0 for text that is not a number,
  // which leaves no empty lines between the two sections.
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
  // mib << 20 turns MiB into bytes, so the default 16 gives 16777216 newlines. They sit between
  // the [Orvalen] header and [Other], the only section here that holds a key.
  const std::string text = "\n[Orvalen]\n" + std::string(mib << 20, '\n') + "[Other]\nkey=value\n";
  std::printf("file: %zu bytes, peak before reading %ld KiB\n", text.size(), PeakKib());
  auto start = Clock::now();
  orvalen::IniFile ini = orvalen::IniFile::Parse(text);
  std::printf("parse: %.1f ms\n", ms(start));
  start = Clock::now();
  int found = 0;
  // LastFile0..9 and LastDir0..9 make 20 keys and the six names below make 26. found counts those
  // present, and the text built above puts no key under [Orvalen].
  for (int i = 0; i < 10; ++i) {
    found += ini.Get("Orvalen", "LastFile" + std::to_string(i)).has_value();
    found += ini.Get("Orvalen", "LastDir" + std::to_string(i)).has_value();
  }
  for (const char* key :
       {"GridLines", "SearchSubdirectories", "FileType", "SearchTarget", "ToolBar", "StatusBar"}) {
    found += ini.Get("Orvalen", key).has_value();
  }
  std::printf("read the 26 keys: %.1f ms (%d found)\n", ms(start), found);
  start = Clock::now();
  for (int i = 0; i < 10; ++i) {
    ini.Set("Orvalen", "LastFile" + std::to_string(i), "pattern*");
    ini.Set("Orvalen", "LastDir" + std::to_string(i), "/data");
  }
  for (const char* key :
       {"GridLines", "SearchSubdirectories", "FileType", "SearchTarget", "ToolBar", "StatusBar"}) {
    ini.Set("Orvalen", key, "1");
  }
  std::printf("write the 26 keys: %.1f ms\n", ms(start));
  start = Clock::now();
  // The whole document, with the 26 keys set above, is turned back into text. Its size can be
  // compared with the file size printed first.
  const std::string out = ini.Text();
  std::printf("text out: %.1f ms (%zu bytes)\n", ms(start), out.size());
  // VmHWM never falls, so this is the peak over parsing, reading, writing and the output together.
  std::printf("peak memory: %ld KiB\n", PeakKib());
  return 0;
}
