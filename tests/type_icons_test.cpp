// The type icons of the result list: one entry per key whatever its case, the desktop's first,
// fetched when a row is painted and kept only for the latest kinds painted.
#include <malloc.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <string>

#include "search/rows.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"
#include "ui/TypeIcons.h"

namespace orvalen {

namespace {

constexpr int kKinds = 65535;
constexpr std::size_t kHeapAllowance = std::size_t{40} << 20;  // for every row and key
constexpr char kChildArgument[] = "--many-kinds-child";

std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

// The process's data size as the kernel counts it against RLIMIT_DATA.
std::size_t DataSize() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmData:")) {
      return static_cast<std::size_t>(line.mid(7).trimmed().split(' ').value(0).toULongLong())
             << 10;
    }
  }
  return 0;
}

// In a process of its own, with a limit on its data: a list of 65,535 rows, each of a kind of
// its own, shown and scrolled through as a user would. Prints what it cost.
int ManyKindsChild(int argc, char** argv) {
  QApplication application(argc, argv);
  TypeIconCache icons;
  ResultListModel rows(icons, nullptr);
  TResultListView view(nullptr);
  view.setModel(&rows);
  view.resize(600, 400);
  view.show();
  view.grab();
  const std::size_t before = HeapInUse();
  // Fetching a picture for every kind as its rows arrived took three times the allowance.
  const std::size_t data = DataSize();
  const rlimit limit{data + 2 * kHeapAllowance, RLIM_INFINITY};
  if (data == 0 || ::setrlimit(RLIMIT_DATA, &limit) != 0) return 3;
  const auto archive = std::make_shared<ArchiveRecord>(ArchiveRecord{"/d/kinds.zip", 0, 0, 1, {}});
  for (int i = 0; i < kKinds; ++i) {
    const std::string entry = "file" + std::to_string(i) + ".k" + std::to_string(i);
    rows.AddRow(archive, entry, icons.TypeIconIndex(TypeIconKey(entry, false)));
  }
  rows.FlushPendingRows();
  view.grab();
  view.scrollToBottom();
  view.grab();
  std::printf("heap %zu fetches %llu kept %d keys %d\n", HeapInUse() - before,
              static_cast<unsigned long long>(icons.Fetches()), icons.KeptIcons(), icons.Count());
  return 0;
}

}  // namespace

class TypeIconCacheTest : public QObject {
  Q_OBJECT

 private slots:
  void keysDifferingOnlyInCaseShareOneEntry() {
    TypeIconCache cache;
    const int txt = cache.TypeIconIndex(".TXT");
    QCOMPARE(cache.TypeIconIndex(".txt"), txt);
    QCOMPARE(cache.TypeIconIndex(".Txt"), txt);
    QCOMPARE(cache.Key(txt), QStringLiteral(".TXT"));  // the case first met is kept
    QVERIFY(cache.TypeIconIndex("") != txt);
    QVERIFY(cache.TypeIconIndex(".") != cache.TypeIconIndex(""));
    QCOMPARE(cache.TypeIconIndex(QString::fromUtf8(".ÄRGER").toStdString()),
             cache.TypeIconIndex(QString::fromUtf8(".ärger").toStdString()));
    QCOMPARE(cache.Count(), 4);
    for (int i = 0; i < cache.Count(); ++i) QVERIFY(!cache.Icon(i).isNull());
  }

  void desktopThemeIconsComeFirst() {
    if (!QDir(QStringLiteral("/usr/share/icons/Adwaita")).exists()) {
      QSKIP("no desktop icon theme installed to compare with");
    }
    const QString before = QIcon::themeName();
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    TypeIconCache cache;
    const QImage builtIn = QIcon(QStringLiteral(":/icons/file.svg")).pixmap(16, 16).toImage();
    const QImage builtInFolder =
        QIcon(QStringLiteral(":/icons/folder.svg")).pixmap(16, 16).toImage();
    const QImage text = cache.Icon(cache.TypeIconIndex(".txt")).pixmap(16, 16).toImage();
    const QImage folder = cache.Icon(cache.TypeIconIndex(".")).pixmap(16, 16).toImage();
    QIcon::setThemeName(before);
    QIcon::setThemeSearchPaths(paths);
    QVERIFY(!text.isNull());
    QVERIFY(text != builtIn);
    QVERIFY(folder != builtInFolder);
  }

  void picturesAreFetchedWhenAskedForAndKeptBounded() {
    TypeIconCache cache;
    for (int i = 0; i < 1000; ++i) cache.TypeIconIndex(".k" + std::to_string(i));
    QCOMPARE(cache.Count(), 1000);
    QCOMPARE(cache.Fetches(), std::uint64_t{0});  // keys alone fetch nothing
    const QImage first = cache.Icon(0).pixmap(16, 16).toImage();
    QCOMPARE(cache.Icon(0).cacheKey(), cache.Icon(0).cacheKey());  // kept: fetched once
    QCOMPARE(cache.Fetches(), std::uint64_t{1});
    for (int i = 0; i < cache.Count(); ++i) QVERIFY(!cache.Icon(i).isNull());
    QCOMPARE(cache.KeptIcons(), TypeIconCache::kMaxKeptIcons);
    QCOMPARE(cache.Fetches(), std::uint64_t{1000});
    // The latest kept, the earliest fetched again, with the same picture.
    cache.Icon(999);
    QCOMPARE(cache.Fetches(), std::uint64_t{1000});
    QCOMPARE(cache.Icon(0).pixmap(16, 16).toImage(), first);
    QCOMPARE(cache.Fetches(), std::uint64_t{1001});
  }

  void rowsOfEndlessKindsCostNoPicturesBeforeTheyShow() {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildArgument)});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             errors.constData());
    unsigned long long heap = 0;
    unsigned long long fetches = 0;
    int kept = 0;
    int keys = 0;
    const QByteArray report = child.readAllStandardOutput();
    QCOMPARE(std::sscanf(report.constData(), "heap %llu fetches %llu kept %d keys %d", &heap,
                         &fetches, &kept, &keys),
             4);
    qInfo("%s", report.trimmed().constData());
    QCOMPARE(keys, kKinds);
    // Only the rows painted (two screens of them) had their pictures fetched.
    QVERIFY(fetches > 0);
    QVERIFY(fetches < 200);
    QVERIFY(kept <= TypeIconCache::kMaxKeptIcons);
    QVERIFY2(heap < kHeapAllowance, report.constData());
  }
};

}  // namespace orvalen

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == orvalen::kChildArgument) {
    return orvalen::ManyKindsChild(argc, argv);
  }
  QApplication application(argc, argv);
  orvalen::TypeIconCacheTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "type_icons_test.moc"
