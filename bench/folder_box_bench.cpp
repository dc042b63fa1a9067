// The start-folder box typed into inside a folder of many subfolders: how long each key holds the
// window's thread, how long one listing of that folder takes (what every key cost when the box
// listed in the window's thread), and when the completion arrives.
// Usage: orvalen-folder-box-bench [SUBFOLDERS]   (default 100000; made in a temporary folder)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/PathComboBox.h"

namespace {

double Ms(const QElapsedTimer& clock) {
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  QTemporaryDir folder;
  QDir made(folder.path());
  for (int i = 0; i < count; ++i) made.mkdir(QStringLiteral("folder%1").arg(i, 6, 10, QChar('0')));
  std::printf("%d subfolders\n", count);

  QElapsedTimer clock;
  clock.start();
  const QStringList names =
      made.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  std::printf("one listing and sort in the calling thread: %.1f ms (%lld names)\n", Ms(clock),
              static_cast<long long>(names.size()));

  QWidget window;
  orvalen::TPathComboBox box(&window);
  box.setMinimumWidth(400);
  window.show();
  box.setFocus();
  QLineEdit* edit = box.lineEdit();
  edit->setText(folder.path() + QStringLiteral("/"));
  const QString typed = QStringLiteral("folder0500");
  const QString expected = folder.path() + QStringLiteral("/folder050000");
  QElapsedTimer sinceFirstKey;
  sinceFirstKey.start();
  double slowest = 0;
  for (const QChar c : typed) {
    clock.restart();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&box, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&box, &release);
    const double ms = Ms(clock);
    slowest = std::max(slowest, ms);
    std::printf("key '%s': %.2f ms in the window's thread, box shows %s\n",
                QString(c).toUtf8().constData(), ms,
                edit->text().mid(folder.path().size()).toUtf8().constData());
  }
  while (edit->text() != expected && sinceFirstKey.elapsed() < 60000) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  std::printf("slowest key: %.2f ms; completed to %s %.0f ms after the first key\n", slowest,
              edit->text().mid(folder.path().size()).toUtf8().constData(), Ms(sinceFirstKey));
  return edit->text() == expected ? 0 : 1;
}
