// The window outside a run: its start state, layout, Browse, the seconds
// field and dropping a file.
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include "fakes.h"

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void startState() {
        Harness h;
        TForm1& f = *h.form;
        QCOMPARE(f.Edit1->text(), QString());
        QVERIFY(f.ProgressBar1->isHidden());
        QVERIFY(!f.Button2->isEnabled());
        QCOMPARE(f.statusText(), QStringLiteral("Version 1.02"));
        QCOMPARE(f.SpinEdit1->text(), QStringLiteral("60"));
        QCOMPARE(f.SpinEdit1->value(), 60);
        QVERIFY(f.RadioButton1->isChecked());
        QVERIFY(!f.RadioButton2->isChecked());
        QCOMPARE(f.windowTitle().size(), 87);
        QCOMPARE(f.windowTitle(), QStringLiteral("Kermovanthile") + QString(64, u' ') +
                                      QStringLiteral("Velmorasti"));
        // Fixed size, no maximise.
        QCOMPARE(f.size(), QSize(417, 140));
        QCOMPARE(f.minimumSize(), f.maximumSize());
        QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    }

    void controlLayout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label1") << "Label1" << QRect(24, 8, 53, 13) << "Source file:";
        QTest::newRow("Edit1") << "Edit1" << QRect(24, 24, 281, 21) << "";
        QTest::newRow("Button1") << "Button1" << QRect(320, 24, 75, 25) << "Browse";
        QTest::newRow("Button4") << "Button4" << QRect(320, 56, 75, 49) << "Start";
        QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(0, 109, 417, 12) << "";
        QTest::newRow("SpinEdit1") << "SpinEdit1" << QRect(173, 58, 49, 22) << "60";
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 121, 417, 19) << "";
        QTest::newRow("Label2") << "Label2" << QRect(40, 56, 123, 26)
                                << "Maximum time difference between two QSOs in sec";
        QTest::newRow("RadioButton1") << "RadioButton1" << QRect(24, 58, 17, 17) << "";
        QTest::newRow("RadioButton2")
            << "RadioButton2" << QRect(24, 88, 169, 17) << "No limit time between QSOs";
        QTest::newRow("Button2") << "Button2" << QRect(248, 56, 59, 49) << "Break";
    }
    void controlLayout() {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QFETCH(QString, text);
        Harness h;
        h.form->show();
        auto* w = h.form->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), rect);
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            shown = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            shown = button->text();
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            shown = spin->text();
        }
        QCOMPARE(shown, text);
    }

    // The desktop's sans is wider than the font the layout was drawn for;
    // no caption may be cut off.
    void captionsFitTheirBoxes() {
        Harness h;
        TForm1& f = *h.form;
        f.show();
        QVERIFY(f.Label1->sizeHint().width() <= f.Label1->width());
        const QRect wrapped = QFontMetrics(f.Label2->font())
                                  .boundingRect(QRect(0, 0, f.Label2->width(), 1000),
                                                Qt::TextWordWrap, f.Label2->text());
        QVERIFY2(wrapped.height() <= f.Label2->height(), qPrintable(f.font().toString()));
        QVERIFY(f.RadioButton2->sizeHint().width() <= f.RadioButton2->width());
        for (QPushButton* button : {f.Button1, f.Button2, f.Button4}) {
            QVERIFY(QFontMetrics(button->font()).horizontalAdvance(button->text()) <
                    button->width());
        }
    }

    void tabOrder() {
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(QApplication::focusWidget(), f.Edit1);
        // Break is disabled at start, so the order wraps after the radio button.
        const QList<QWidget*> expected = {f.Button1, f.Button4, f.SpinEdit1, f.RadioButton1,
                                          f.Edit1};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        for (QWidget* never : QList<QWidget*>{f.ProgressBar1, f.StatusBar1, f.Label1, f.Label2}) {
            QCOMPARE(never->focusPolicy(), Qt::NoFocus);
        }
    }

    void browse() {
        Harness h;
        TForm1& f = *h.form;
        const QString chosen = QStringLiteral("/logs/Contest.ADI");
        h.dialogs.answers = {std::nullopt, chosen, std::nullopt, QStringLiteral("/logs/b.adi")};

        // A cancel before any choice empties the box, typed text included.
        f.Edit1->setText(QStringLiteral("/typed/path.adi"));
        f.Button1Click();
        QCOMPARE(f.Edit1->text(), QString());

        f.Button1Click();
        QCOMPARE(f.Edit1->text(), chosen);

        // A cancel after a choice puts that choice back over typed text.
        f.Edit1->setText(QStringLiteral("/typed/other.adi"));
        f.Button1Click();
        QCOMPARE(f.Edit1->text(), chosen);

        f.Button1Click();
        QCOMPARE(f.Edit1->text(), QStringLiteral("/logs/b.adi"));

        // The dialog opens on the last chosen file, on the ADIF filter, every time.
        QCOMPARE(h.dialogs.currents, (QStringList{"", "", chosen, chosen}));
        QCOMPARE(h.dialogs.selected, (QList<int>{0, 0, 0, 0}));
        const QStringList filters = h.dialogs.filters.constFirst();
        QCOMPARE(filters.size(), 2);
        QVERIFY(filters[0].startsWith(QStringLiteral("ADIF files (*.ADI")));
        for (const char* pattern : {"*.ADI", "*.adi", "*.Adi", "*.aDi"}) {
            QVERIFY2(filters[0].contains(QLatin1String(pattern)), pattern);
        }
        QCOMPARE(filters[1], QStringLiteral("All files (*)"));
    }

    void secondsFieldTyping_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("value");
        QTest::newRow("digits") << "1234"
                                << "1234" << 1234;
        QTest::newRow("letters refused") << "1a2b"
                                         << "12" << 12;
        QTest::newRow("lone minus reads 0") << "-"
                                            << "-" << 0;
        QTest::newRow("plus sign") << "+15"
                                   << "+15" << 15;
        QTest::newRow("decimal reads 0") << "1.5"
                                         << "1.5" << 0;
        QTest::newRow("out of range kept while typing") << "100000"
                                                        << "100000" << 100000;
    }
    void secondsFieldTyping() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, value);
        Harness h;
        SecondsField* field = h.form->SpinEdit1;
        h.form->show();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);  // refused, changes nothing
        QCOMPARE(field->text(), shown);
        QCOMPARE(field->value(), value);
    }

    void secondsFieldPulledIntoRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::newRow("down at 0") << "0" << int(Qt::Key_Down) << "0";
        QTest::newRow("up at 90000") << "90000" << int(Qt::Key_Up) << "90000";
        QTest::newRow("up from 59") << "59" << int(Qt::Key_Up) << "60";
        QTest::newRow("down from too high") << "100000" << int(Qt::Key_Down) << "90000";
        QTest::newRow("up from negative") << "-5" << int(Qt::Key_Up) << "0";
    }
    void secondsFieldPulledIntoRange() {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(QString, after);
        Harness h;
        SecondsField* field = h.form->SpinEdit1;
        h.form->show();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QCOMPARE(field->text(), text);
        QTest::keyClick(field, Qt::Key(key));
        QCOMPARE(field->text(), after);
    }

    void secondsFieldClampedWhenStartIsClicked() {
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.SpinEdit1->setFocus();
        f.SpinEdit1->selectAll();
        QTest::keyClicks(f.SpinEdit1, QStringLiteral("100000"));
        QCOMPARE(f.SpinEdit1->text(), QStringLiteral("100000"));
        QTest::mouseClick(f.Button4, Qt::LeftButton);
        QCOMPARE(f.SpinEdit1->text(), QStringLiteral("90000"));
        QCOMPARE(f.SpinEdit1->value(), 90000);
        // The empty path box: the click did reach Start.
        QCOMPARE(h.boxes.shown.size(), 1);
    }

    void droppedFileFillsThePath() {
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.Edit1->setText(QStringLiteral("/typed.adi"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/logs/dropped log.adi"))});
        const QPoint at(200, 70);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &drop);
        QCOMPARE(f.Edit1->text(), QStringLiteral("/logs/dropped log.adi"));
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
