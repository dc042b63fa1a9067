// One search from the window, timed: the walk with the window's pumping, rows and icons; then,
// with --sort, each sort command on the rows found; with --filter TEXT, TEXT typed into the
// filter box key by key and erased again, on the rows as found and then sorted by name.
// Usage: orvalen-window-bench [--show] [--pump MS] [--sort] [--filter TEXT] PATTERN FOLDER
//        orvalen-window-bench [--show] [--filter TEXT] --synthetic ROWS
//                                          (made-up rows, then every sort or the filter)
// Prints the rows found, the wall time of the search and the resident memory before and after,
// for each sort the column, the direction and its milliseconds, and for each key of the filter
// the text, the rows shown and its milliseconds.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/hooks.h"
#include "ui/MainUnit.h"
#include "ui/ResultFilter.h"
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

// Processor time of this thread: on a shared machine it varies less than the wall time.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Rows unlike each other in every column: names of mixed case and length in folders of some
// depth, over one archive per ten rows with their own paths, times and sizes.
void AddSyntheticRows(orvalen::TMainForm& form, int rows) {
  std::mt19937_64 random(20261213);
  const auto letters = [&random](std::size_t length) {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += kAlphabet[random() % (sizeof kAlphabet - 1)];
    return text;
  };
  const int icon = form.TypeIcons().TypeIconIndex(".txt");
  std::shared_ptr<orvalen::ArchiveRecord> archive;
  for (int row = 0; row < rows; ++row) {
    if (row % 10 == 0) {
      archive = std::make_shared<orvalen::ArchiveRecord>();
      archive->path = "/data/" + letters(3) + "/" + letters(4 + random() % 12) + ".zip";
      archive->modified = static_cast<std::int64_t>(random() % 1'700'000'000);
      archive->size = random() % (std::uint64_t{1} << (10 + random() % 22));
    }
    std::string entry;
    for (std::uint64_t depth = random() % 4; depth > 0; --depth)
      entry += letters(2 + random() % 8) + "\\";
    entry += letters(3 + random() % 14) + ".txt";
    form.ResultRows().AddRow(archive, entry, icon);
  }
  form.ResultRows().FlushPendingRows();
}

// Each column sorted twice (the two directions), timed alone and with the window's next turn.
void TimeSorts(orvalen::TMainForm& form) {
  static const char* const kColumns[orvalen::ResultListModel::kColumnCount] = {
      "name", "archive", "modified", "size", "path_in_archive", "entry_size", "entry_modified"};
  bool descending = true;
  for (int column = 0; column < orvalen::ResultListModel::kColumnCount; ++column) {
    for (int twice = 0; twice < 2; ++twice) {
      QElapsedTimer timer;
      const double cpuStart = ThreadCpuMs();
      timer.start();
      form.ResultListViewColumnClick(column);
      const double sortMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      const double sortCpuMs = ThreadCpuMs() - cpuStart;
      QApplication::processEvents();
      const double withTurnMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      std::printf(
          "sort column=%s direction=%s rows=%d ms=%.1f cpu_ms=%.1f with_window_turn_ms=%.1f\n",
          kColumns[column], descending ? "desc" : "asc", form.ResultRows().rowCount(), sortMs,
          sortCpuMs, withTurnMs);
      descending = !descending;
    }
  }
}

// One key pressed in the filter box, timed alone and with the window's next turn (the list
// laying out the rows shown).
void TimeFilterKey(orvalen::TMainForm& form, QLineEdit& box, int key, const QString& text,
                   const char* order) {
  QElapsedTimer timer;
  const double cpuStart = ThreadCpuMs();
  timer.start();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(&box, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(&box, &release);
  const double keyMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const double keyCpuMs = ThreadCpuMs() - cpuStart;
  QApplication::processEvents();
  const double withTurnMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const double withTurnCpuMs = ThreadCpuMs() - cpuStart;
  std::printf(
      "filter rows=%s text=\"%s\" shown=%d of=%d ms=%.1f cpu_ms=%.1f with_window_turn_ms=%.1f "
      "with_window_turn_cpu_ms=%.1f\n",
      order, box.text().toUtf8().constData(), form.ShownRows().rowCount(),
      form.ShownRows().TotalRows(), keyMs, keyCpuMs, withTurnMs, withTurnCpuMs);
}

// The filter text typed key by key, then erased key by key, with one row selected as a user
// would have; first on the rows in the order found, then sorted by name.
void TimeFilter(orvalen::TMainForm& form, const QString& text) {
  auto* box = form.findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
  auto* list = form.findChild<QTreeView*>(QStringLiteral("ResultListView"));
  list->setCurrentIndex(list->model()->index(list->model()->rowCount() / 2, 0));
  form.FilterResults1Click();
  QApplication::processEvents();
  for (const char* order : {"found", "by_name"}) {
    if (std::strcmp(order, "by_name") == 0) {
      form.ByName1Click();
      QApplication::processEvents();
    }
    for (const QChar c : text) TimeFilterKey(form, *box, Qt::Key_unknown, QString(c), order);
    for (qsizetype i = 0; i < text.size(); ++i) {
      TimeFilterKey(form, *box, Qt::Key_Backspace, QString(), order);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  bool show = false;
  bool sort = false;
  long pumpMs = -1;
  long synthetic = -1;
  QString filter;
  int first = 1;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--show") == 0) {
      show = true;
    } else if (std::strcmp(argv[first], "--sort") == 0) {
      sort = true;
    } else if (std::strcmp(argv[first], "--pump") == 0 && first + 1 < argc) {
      pumpMs = std::atol(argv[++first]);
    } else if (std::strcmp(argv[first], "--filter") == 0 && first + 1 < argc) {
      filter = QString::fromLocal8Bit(argv[++first]);
    } else if (std::strcmp(argv[first], "--synthetic") == 0 && first + 1 < argc) {
      synthetic = std::atol(argv[++first]);
    } else {
      break;
    }
  }
  if (synthetic < 0 ? argc - first != 2 : argc != first) {
    std::fprintf(stderr,
                 "usage: orvalen-window-bench [--show] [--pump MS] [--sort] [--filter TEXT] "
                 "PATTERN FOLDER\n"
                 "       orvalen-window-bench [--show] [--filter TEXT] --synthetic ROWS\n");
    return 2;
  }
  // The window's settings go to a folder of their own, not beside this program.
  QTemporaryDir settings;
  qputenv("ORVALEN_SETTINGS_DIR", QFile::encodeName(settings.path()));
  orvalen::TMainForm form;
  if (pumpMs >= 0) form.SetPumpInterval(std::chrono::milliseconds(pumpMs));
  if (show) form.show();
  QApplication::processEvents();
  if (synthetic >= 0) {
    AddSyntheticRows(form, static_cast<int>(synthetic));
    QApplication::processEvents();
    std::printf("rows=%d synthetic\n", form.ResultRows().rowCount());
    if (filter.isEmpty()) {
      TimeSorts(form);
    } else {
      TimeFilter(form, filter);
    }
    return 0;
  }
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
  if (sort) TimeSorts(form);
  if (!filter.isEmpty()) TimeFilter(form, filter);
  return 0;
}
