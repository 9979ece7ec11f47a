// The INI reader's load time, for comparing two versions of the reader with
// one driver: bench/run_bench.py builds this file once against the program's
// sources and once against an earlier commit's, and runs them in turn.
//
//   ini_load_bench LINES ROUNDS
//
// The file holds other sections' entries, comments and headers, then the
// section read; it is read from memory through the fake platform, so that
// the figure is the reader's own work (decoding, splitting, applying) and
// not the disk's. Each round prints "ini_load LINES NS_PER_LINE", in CPU
// time of the process, so that other programs running meanwhile weigh less;
// every round reads about 1,000,000 lines, whatever the file's size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "config/ini_section.h"
#include "tests/fake_platform.h"
#include "text/message_reporter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ini_load_bench LINES ROUNDS\n");
    return 2;
  }
  const int lines = std::max(5, std::atoi(argv[1]));
  const int rounds = std::max(1, std::atoi(argv[2]));
  std::string text;
  for (int i = 0; i < lines - 4; ++i) {
    if (i % 25 == 0) {
      text += "[other" + std::to_string(i) + "]\r\n";
    } else if (i % 10 == 0) {
      text += "# comment " + std::to_string(i) + "\r\n";
    } else {
      text += "exec=\\Windows\\program" + std::to_string(i) + ".exe|-a\r\n";
    }
  }
  text +=
      "[target]\r\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\X\\Y\r\n"
      "triggerKeyState=exists\r\ntimeout=1000\r\n";
  const std::u16string path = u"C:\\Bench\\tolvaren.ini";
  tolvaren::FakePlatform platform;
  platform.SetFile(path, text);

  const int loops = std::max(1, 1000000 / lines);
  for (int round = 0; round <= rounds; ++round) {
    platform.calls.clear();
    bool ok = true;
    const std::clock_t start = std::clock();
    for (int loop = 0; loop < loops; ++loop) {
      tolvaren::WatchSettings settings;
      ok = tolvaren::ReadIniSection(&settings, path, u"target", tolvaren::MessageReporter()) && ok;
    }
    const double nanoseconds =
        static_cast<double>(std::clock() - start) * 1e9 / static_cast<double>(CLOCKS_PER_SEC);
    if (!ok) {
      std::fprintf(stderr, "the section did not load\n");
      return 1;
    }
    // The first round only warms the caches.
    if (round > 0) {
      std::printf("ini_load %d %.3f\n", lines, nanoseconds / (static_cast<double>(loops) * lines));
    }
    std::fflush(stdout);
  }
  return 0;
}
