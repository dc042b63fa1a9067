// One search from the window, timed: the walk with the window's pumping, rows and icons.
// Usage: orvalen-window-bench [--show] [--pump MS] PATTERN FOLDER
// Prints the rows found, the wall time of the search and the resident memory before and after.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ui/MainUnit.h"
#include "ui/ResultModel.h"

namespace {

// Resident and peak resident memory of this process, in KiB.
long StatusValue(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  bool show = false;
  long pumpMs = -1;
  int first = 1;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--show") == 0) {
      show = true;
    } else if (std::strcmp(argv[first], "--pump") == 0 && first + 1 < argc) {
      pumpMs = std::atol(argv[++first]);
    } else {
      break;
    }
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: orvalen-window-bench [--show] [--pump MS] PATTERN FOLDER\n");
    return 2;
  }
  orvalen::TMainForm form;
  if (pumpMs >= 0) form.SetPumpInterval(std::chrono::milliseconds(pumpMs));
  if (show) form.show();
  QApplication::processEvents();
  form.findChild<QComboBox*>(QStringLiteral("FileNameComboBox"))
      ->setEditText(QString::fromLocal8Bit(argv[first]));
  form.findChild<QComboBox*>(QStringLiteral("PathNameComboBox"))
      ->setEditText(QString::fromLocal8Bit(argv[first + 1]));

  const long rssBefore = StatusValue("VmRSS:");
  QElapsedTimer timer;
  // The longest time the window did not answer: the largest gap between two turns of its
  // event loop, seen by a timer that asks for every turn.
  qint64 lastTurn = 0;
  qint64 longestGap = 0;
  QTimer turns;
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const qint64 now = timer.elapsed();
    longestGap = std::max(longestGap, now - lastTurn);
    lastTurn = now;
  });
  turns.start(0);
  timer.start();
  form.SearchButtonClick();
  const qint64 ms = timer.elapsed();
  turns.stop();
  QApplication::processEvents();
  const long rssAfter = StatusValue("VmRSS:");
  std::printf(
      "rows=%d archives=%llu seconds=%.3f longest_unanswered_ms=%lld rss_before_kib=%ld "
      "rss_after_kib=%ld peak_kib=%ld\n",
      form.ResultRows().rowCount(), static_cast<unsigned long long>(form.ArchivesScanned()),
      static_cast<double>(ms) / 1000.0, static_cast<long long>(longestGap), rssBefore, rssAfter,
      StatusValue("VmHWM:"));
  std::printf("status: %s\n", form.findChild<QStatusBar*>(QStringLiteral("StatusBar"))
                                  ->currentMessage()
                                  .toLocal8Bit()
                                  .constData());
  return 0;
}
