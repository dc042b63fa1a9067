// The type icons of the result list: one entry per key whatever its case, the desktop's first.
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QtTest>

#include "ui/TypeIcons.h"

namespace orvalen {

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
};

}  // namespace orvalen

QTEST_MAIN(orvalen::TypeIconCacheTest)

#include "type_icons_test.moc"
