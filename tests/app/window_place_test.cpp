// The window on a screen too small for its place at 150 percent: the
// offscreen screen of 800x600 pixels holds 533x400 scaled ones.
#include <QApplication>
#include <QScreen>
#include <QTest>

#include "fakes.h"

class WindowPlaceTest : public QObject {
    Q_OBJECT

  private slots:
    void keptInsideTheWorkArea() {
        Harness h;
        TForm1& f = *h.form;
        QCOMPARE(f.devicePixelRatioF(), 1.5);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QRect work = f.screen()->availableGeometry();
        QVERIFY2(work.width() < 357 + 417, "the screen has room for the place as drawn");
        QVERIFY2(work.contains(f.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(f.frameGeometry().x())
                                .arg(f.frameGeometry().y())
                                .arg(f.frameGeometry().width())
                                .arg(f.frameGeometry().height())));
        // Moved only as far as needed: left, not to the corner.
        QVERIFY(f.x() < 357 && f.x() > 0);
        QVERIFY(f.y() <= 205 && f.y() > 150);
        QCOMPARE(f.size(), QSize(417, 140));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    WindowPlaceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_place_test.moc"
