// Start, Break and the boxes: whole runs driven through the window, on small
// logs in a temporary folder.
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "fakes.h"

namespace {

// Two repeated calls (DL1A with one duplicate, OK1X with one) and two unique
// ones; "dl1a" an hour later is no duplicate at 60 seconds.
const QByteArray kLog =
    "Test log\r\n"
    "<ADIF_VER:5>3.1.4\r\n"
    "<EOH>\r\n"
    "<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120000 <BAND:3>20M <MODE:3>SSB <EOR>\r\n"
    "<CALL:5>G4XYZ <QSO_DATE:8>20240315 <TIME_ON:6>120130 <BAND:3>20M <MODE:3>SSB <EOR>\r\n"
    "<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120020 <BAND:3>20M <MODE:3>SSB <EOR>\r\n"
    "<CALL:5>JA1AA <QSO_DATE:8>20240315 <TIME_ON:6>121500 <BAND:3>40M <MODE:2>CW <EOR>\r\n"
    "<CALL:4>dl1a <QSO_DATE:8>20240315 <TIME_ON:4>1300 <BAND:3>20m <MODE:3>ssb <EOR>\r\n"
    "<CALL:4>OK1X <QSO_DATE:8>20240315 <TIME_ON:6>130000 <BAND:3>40M <MODE:2>CW <EOR>\r\n"
    "<CALL:4>OK1X <QSO_DATE:8>20240315 <TIME_ON:6>130030 <BAND:3>40M <MODE:2>CW <EOR>\r\n";

const QStringList kNewLogCalls = {"G4XYZ", "JA1AA", "DL1A", "dl1a", "OK1X"};
const QStringList kPairCalls = {"DL1A", "DL1A", "OK1X", "OK1X"};

// The texts a label painted, in order, each once for as long as it stands.
// One row per phase, each named by the status text its first pending-events
// point shows.
void addPhaseRows() {
    QTest::addColumn<QString>("phase");
    QTest::newRow("record assembly") << "Unique calls analizing...";
    QTest::newRow("split") << "Writing unique QSOs ...";
    QTest::newRow("pairing") << "Analizing multiple QSOs... [1/2]";
}

class PaintLog : public QObject {
  public:
    explicit PaintLog(QLabel* label) : label_(label) { label->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint &&
            (texts.isEmpty() || texts.constLast() != label_->text())) {
            texts.append(label_->text());
        }
        return false;
    }
    QStringList texts;

  private:
    QLabel* label_;
};

// Every file in the folder and what it holds.
QMap<QString, QByteArray> filesIn(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        files.insert(name, readAll(QDir(folder).filePath(name)));
    }
    return files;
}

void start(TForm1& form, const QString& path) {
    form.Edit1->setText(path);
    QTest::mouseClick(form.Button4, Qt::LeftButton);
}

// The window after an orderly end of a run.
void verifyIdle(const TForm1& form) {
    QVERIFY(!form.running());
    QVERIFY(form.ProgressBar1->isHidden());
    QVERIFY(!form.Button2->isEnabled());
    QVERIFY(form.Button4->isEnabled());
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(form.Edit1->isEnabled());
}

}  // namespace

class WindowRunTest : public QObject {
    Q_OBJECT

  private slots:
    void startWithNoPath() {
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // Behind the box nothing greys out, and the focus stays on Start.
        bool unchangedUnderBox = false;
        h.boxes.onShow = [&] {
            unchangedUnderBox = f.Edit1->isEnabled() && f.Button1->isEnabled() &&
                                f.Button4->isEnabled() && !f.Button2->isEnabled() &&
                                f.ProgressBar1->isHidden() && f.focusWidget() == f.Button4;
        };
        start(f, QString());
        QVERIFY(unchangedUnderBox);
        QCOMPARE(QApplication::focusWidget(), f.Button4);
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("error"));
        QCOMPARE(h.boxes.shown[0].text, QStringLiteral("No source file set!"));
        QCOMPARE(h.form->statusText(), QStringLiteral("Version 1.02"));
        verifyIdle(*h.form);
    }

    void missingHeader_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("records without header") << QByteArray(
            "<CALL:4>DL1A <BAND:3>20M <MODE:3>SSB <EOR>\r\n"
            "<CALL:4>DL1A <BAND:3>20M <MODE:3>SSB <EOR>\r\n");
        // LF alone does not end a line, so "<eoh>" sits on one long line with
        // everything else; that is a header, so no stop.
    }
    void missingHeader() {
        QFETCH(QByteArray, content);
        LogDir dir(content);
        Harness h;
        h.form->show();
        start(*h.form, dir.log);
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("error"));
        QCOMPARE(h.boxes.shown[0].text, QStringLiteral("<EOH> not found - no valid ADIF file!"));
        QCOMPARE(h.form->statusText(), QStringLiteral("Version 1.02"));
        verifyIdle(*h.form);
        QVERIFY(!dir.has("temp.zvk"));
        QVERIFY(!dir.has("Contest_new.adi"));
    }

    void completedRun() {
        LogDir dir(kLog);
        Harness h;
        h.form->show();
        // The pairing's progress as the run shows it at each repeated call.
        QStringList pairingSteps;
        h.form->onPendingEvents = [&] {
            if (h.form->statusText().startsWith(QStringLiteral("Analizing multiple QSOs... ["))) {
                pairingSteps.append(QStringLiteral("%1 %2/%3")
                                        .arg(h.form->statusText())
                                        .arg(h.form->barPosition())
                                        .arg(h.form->barMaximum()));
                QVERIFY(h.form->ProgressBar1->isVisible());
                QVERIFY(h.form->Button2->isEnabled());
                QVERIFY(!h.form->Button4->isEnabled());
            }
        };
        // The status line as painted when the summary box comes up: the run
        // has emptied it by then.
        QString statusUnderBox = QStringLiteral("not shown");
        h.boxes.onShow = [&] { statusUnderBox = h.form->StatusBar1->findChild<QLabel*>()->text(); };
        start(*h.form, dir.log);

        QCOMPARE(statusUnderBox, QString());
        QCOMPARE(pairingSteps, (QStringList{"Analizing multiple QSOs... [1/2] 0/2",
                                            "Analizing multiple QSOs... [2/2] 1/2"}));
        QCOMPARE(h.boxes.shown.size(), 1);
        const ShownBox& summary = h.boxes.shown[0];
        QCOMPARE(summary.kind, QStringLiteral("information"));
        QCOMPARE(summary.caption, QStringLiteral("Information"));
        // Paths as formed from the typed one, letter case kept.
        QCOMPARE(summary.text, QStringLiteral("2 duplicates were found.\n"
                                              "DUPE QSOs are saved in %1 file.\n"
                                              "Valid QSOs are saved in %2 file.")
                                   .arg(dir.path("Contest_dupe.adi"), dir.path("Contest_new.adi")));
        QCOMPARE(h.form->statusText(), QString());
        verifyIdle(*h.form);
        QCOMPARE(callsIn(dir.path("Contest_new.adi")), kNewLogCalls);
        QCOMPARE(callsIn(dir.path("Contest_dupe.adi")), kPairCalls);
        QCOMPARE(callsIn(dir.path("Contest_dupe_with_change_time.adi")),
                 (QStringList{"DL1A", "OK1X"}));
        QVERIFY(!dir.has("temp.zvk"));
        QVERIFY(!dir.has("temp1.zvk"));
    }

    void windowSettingsReachTheSearch() {
        LogDir dir(kLog);
        Harness h;
        h.form->show();
        h.form->RadioButton2->setChecked(true);
        start(*h.form, dir.log);
        // With no time limit the later "dl1a" is a duplicate too.
        QCOMPARE(callsIn(dir.path("Contest_new.adi")),
                 (QStringList{"G4XYZ", "JA1AA", "DL1A", "OK1X"}));

        LogDir narrow(kLog);
        h.form->RadioButton1->setChecked(true);
        h.form->SpinEdit1->setValue(10);
        start(*h.form, narrow.log);
        // At 10 seconds neither 20 nor 30 seconds apart is a duplicate.
        QCOMPARE(callsIn(narrow.path("Contest_dupe.adi")), QStringList());
    }

    // Break pressed at the first pending-events point of a phase, then No.
    void breakThenNo_data() { addPhaseRows(); }
    void breakThenNo() {
        QFETCH(QString, phase);
        LogDir plain(kLog);
        Harness reference;
        reference.form->show();
        start(*reference.form, plain.log);

        LogDir dir(kLog);
        Harness h;
        h.form->show();
        h.boxes.answers = {false};
        bool pressed = false;
        int afterAnswer = -1;
        h.form->onPendingEvents = [&] {
            if (!pressed && h.form->statusText() == phase) {
                pressed = true;
                h.form->Button2Click();
                QVERIFY(!h.form->Button2->isEnabled());
            } else if (pressed && afterAnswer < 0 && h.boxes.shown.size() == 1) {
                afterAnswer = h.form->Button2->isEnabled() && !h.form->breakRequest();
            }
        };
        start(*h.form, dir.log);

        QVERIFY(pressed);
        QCOMPARE(h.boxes.shown.size(), 2);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("question"));
        QCOMPARE(h.boxes.shown[0].caption, QStringLiteral("Confirmation"));
        QCOMPARE(h.boxes.shown[0].text,
                 QStringLiteral("Do you really want to stop DUPE searching?"));
        QCOMPARE(afterAnswer, 1);  // Break enabled again, request cleared
        QCOMPARE(h.boxes.shown[1].kind, QStringLiteral("information"));
        for (const char* name :
             {"Contest_new.adi", "Contest_dupe.adi", "Contest_dupe_with_change_time.adi"}) {
            QCOMPARE(readAll(dir.path(name)), readAll(plain.path(name)));
        }
        verifyIdle(*h.form);
    }

    // Each phase's text is painted before its work, also on a log this small,
    // and the split's stays on screen through its pause.
    void statusTextsPainted() {
        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        PaintLog painted(f.StatusBar1->findChild<QLabel*>());
        QString duringPause = QStringLiteral("no pause");
        f.onPause = [&] { duringPause = painted.texts.value(painted.texts.size() - 1); };
        start(f, dir.log);
        QCOMPARE(f.lastResult().outcome, kmv::Outcome::Completed);
        QCOMPARE(duringPause, QStringLiteral("Writing unique QSOs ..."));
        const QStringList phases = {"Unique calls analizing...", "Writing unique QSOs ...",
                                    "Analizing multiple QSOs...", ""};
        qsizetype from = 0;
        for (const QString& phase : phases) {
            from = painted.texts.indexOf(phase, from);
            QVERIFY2(from >= 0, qPrintable(phase + " in " + painted.texts.join(" | ")));
        }
    }

    // Keys pressed after Break and a declined stop change nothing about the
    // search: the focus is where no key reaches the seconds field or the radio
    // buttons, and goes back to Start when the run ends.
    void keysAfterBreakChangeNothing_data() { addPhaseRows(); }
    void keysAfterBreakChangeNothing() {
        QFETCH(QString, phase);
        LogDir plain(kLog);
        Harness reference;
        start(*reference.form, plain.log);

        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        h.boxes.answers = {false};
        bool pressed = false;
        bool typed = false;
        QWidget* focusAfterBreak = nullptr;
        f.onPendingEvents = [&] {
            if (!pressed && f.statusText() == phase) {
                pressed = true;
                QTest::mouseClick(f.Button2, Qt::LeftButton);
                focusAfterBreak = QApplication::focusWidget();
            } else if (pressed && !typed && h.boxes.shown.size() == 1) {
                typed = true;
                for (const Qt::Key key : {Qt::Key_7, Qt::Key_Down, Qt::Key_Right, Qt::Key_Space,
                                          Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) {
                    QTest::keyClick(QApplication::focusWidget(), key);
                }
            }
        };
        start(f, dir.log);

        QVERIFY(typed);
        QCOMPARE(focusAfterBreak, &f);
        QCOMPARE(h.boxes.shown.size(), 2);  // the question, the summary
        QCOMPARE(f.SpinEdit1->text(), QStringLiteral("60"));
        QVERIFY(f.RadioButton1->isChecked());
        for (const char* name :
             {"Contest_new.adi", "Contest_dupe.adi", "Contest_dupe_with_change_time.adi"}) {
            QCOMPARE(readAll(dir.path(name)), readAll(plain.path(name)));
        }
        QCOMPARE(QApplication::focusWidget(), f.Button4);
    }

    // Enter on the focused Start begins a run; on the focused Break it asks
    // to stop it, as a click does.
    void enterStartsAndBreaks() {
        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.Edit1->setText(dir.log);
        h.boxes.answers = {true};
        bool pressed = false;
        bool ran = false;
        f.onPendingEvents = [&] {
            ran = true;
            if (!pressed && f.Button2->isEnabled()) {
                pressed = true;
                f.Button2->setFocus(Qt::TabFocusReason);
                QTest::keyClick(f.Button2, Qt::Key_Enter, Qt::KeypadModifier);
            }
        };
        f.Button4->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.Button4, Qt::Key_Return);
        QVERIFY(ran);
        QVERIFY(pressed);
        QVERIFY(!f.running());
        QVERIFY(!h.boxes.shown.isEmpty());
        QCOMPARE(h.boxes.shown.constFirst().kind, QStringLiteral("question"));
    }

    // Break pressed at a chosen point, then Yes: the files stay as far as written.
    void breakThenYes_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("atPoint");  // the n-th pending-events point of the phase
        QTest::addColumn<QStringList>("recordFile");
        QTest::addColumn<bool>("outputsExist");
        QTest::addColumn<QStringList>("newLog");
        QTest::addColumn<QStringList>("pairs");
        const QStringList all = {"DL1A", "G4XYZ", "DL1A", "JA1AA", "dl1a", "OK1X", "OK1X"};
        // After the 3rd line of records: the 3rd record completes and asks, so
        // the record file holds the two before it.
        QTest::newRow("record assembly")
            << "Unique calls analizing..." << 3 << QStringList{"DL1A", "G4XYZ"} << false
            << QStringList() << QStringList();
        QTest::newRow("split") << "Writing unique QSOs ..." << 1 << all << true << QStringList()
                               << QStringList();
        QTest::newRow("pairing") << "Analizing multiple QSOs... [2/2]" << 1 << all << true
                                 << QStringList{"G4XYZ", "JA1AA", "DL1A", "dl1a"}
                                 << QStringList{"DL1A", "DL1A"};
    }
    void breakThenYes() {
        QFETCH(QString, phase);
        QFETCH(int, atPoint);
        QFETCH(QStringList, recordFile);
        QFETCH(bool, outputsExist);
        QFETCH(QStringList, newLog);
        QFETCH(QStringList, pairs);
        LogDir dir(kLog);
        Harness h;
        h.form->show();
        h.boxes.answers = {true};
        int seen = 0;
        h.form->onPendingEvents = [&] {
            if (h.form->statusText() == phase && ++seen == atPoint) {
                h.form->Button2Click();
            }
        };
        // A user who looks at the files before answering sees what the stop leaves.
        QMap<QString, QByteArray> atQuestion;
        h.boxes.onShow = [&] { atQuestion = filesIn(dir.dir.path()); };
        start(*h.form, dir.log);
        QCOMPARE(atQuestion, filesIn(dir.dir.path()));

        QCOMPARE(h.form->lastResult().outcome, kmv::Outcome::Stopped);
        QCOMPARE(h.boxes.shown.size(), 1);  // the question, no summary
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("question"));
        QCOMPARE(h.form->statusText(), QString());
        verifyIdle(*h.form);
        QVERIFY(h.form->breakRequest());  // until the next run clears it
        QCOMPARE(callsIn(dir.path("temp.zvk")), recordFile);
        QCOMPARE(dir.has("temp1.zvk"), outputsExist);
        QCOMPARE(dir.has("Contest_new.adi"), outputsExist);
        QCOMPARE(dir.has("Contest_dupe.adi"), outputsExist);
        QCOMPARE(dir.has("Contest_dupe_with_change_time.adi"), outputsExist);
        QCOMPARE(callsIn(dir.path("Contest_new.adi")), newLog);
        QCOMPARE(callsIn(dir.path("Contest_dupe.adi")), pairs);
        if (outputsExist) {
            QVERIFY(readAll(dir.path("Contest_new.adi")).contains("<EOH>"));
        }
    }

    void failure() {
        // OK1X's first record has a date that does not convert: pairing fails there.
        QByteArray log = kLog;
        log.replace("<CALL:4>OK1X <QSO_DATE:8>20240315 <TIME_ON:6>130000",
                    "<CALL:4>OK1X <QSO_DATE:8>20241399 <TIME_ON:6>130000");
        LogDir dir(log);
        Harness h;
        h.form->show();
        QMap<QString, QByteArray> atBox;
        h.boxes.onShow = [&] { atBox = filesIn(dir.dir.path()); };
        start(*h.form, dir.log);

        QCOMPARE(h.form->lastResult().outcome, kmv::Outcome::Failed);
        QCOMPARE(atBox, filesIn(dir.dir.path()));
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("error"));
        QCOMPARE(h.boxes.shown[0].caption, QStringLiteral("Kermovanthile"));
        QVERIFY(!h.boxes.shown[0].text.isEmpty());
        QCOMPARE(h.boxes.shown[0].text, QString::fromStdString(h.form->lastResult().message));
        // Left as the failing phase had it; Start usable again.
        QVERIFY(h.form->Button2->isEnabled());
        QVERIFY(h.form->ProgressBar1->isVisible());
        QCOMPARE(h.form->statusText(), QStringLiteral("Analizing multiple QSOs... [2/2]"));
        QVERIFY(h.form->Button4->isEnabled());
        QVERIFY(dir.has("temp.zvk"));
        QVERIFY(dir.has("temp1.zvk"));

        // Break after a failure only sets the request; the next run clears it.
        QTest::mouseClick(h.form->Button2, Qt::LeftButton);
        QVERIFY(h.form->breakRequest());
        QVERIFY(!h.form->Button2->isEnabled());
        LogDir good(kLog);
        start(*h.form, good.log);
        QCOMPARE(h.form->lastResult().outcome, kmv::Outcome::Completed);
    }

    // A failure leaves the failing phase's text; one that comes before the
    // run set any text leaves no text of an earlier run's phase.
    void failureLeavesNoEarlierPhaseText_data() {
        QTest::addColumn<QString>("failsAt");
        QTest::newRow("line count") << "line count";
        QTest::newRow("record file") << "record file";
    }
    void failureLeavesNoEarlierPhaseText() {
        QFETCH(QString, failsAt);
        QByteArray bad = kLog;
        bad.replace("<QSO_DATE:8>20240315 <TIME_ON:6>130000",
                    "<QSO_DATE:8>20241399 <TIME_ON:6>130000");
        LogDir first(bad);
        Harness h;
        h.form->show();
        start(*h.form, first.log);
        QCOMPARE(h.form->statusText(), QStringLiteral("Analizing multiple QSOs... [2/2]"));

        LogDir second(kLog);
        if (failsAt == QStringLiteral("line count")) {
            QFile::remove(second.log);
        } else {
            QVERIFY(QDir(second.dir.path()).mkdir(QStringLiteral("temp.zvk")));
        }
        QString underBox;
        h.boxes.onShow = [&] { underBox = h.form->StatusBar1->findChild<QLabel*>()->text(); };
        start(*h.form, second.log);
        QCOMPARE(h.form->lastResult().outcome, kmv::Outcome::Failed);
        QCOMPARE(underBox, QString());
        QCOMPARE(h.form->statusText(), QString());
    }

    void missingSourceFails() {
        QTemporaryDir dir;
        Harness h;
        h.form->show();
        start(*h.form, dir.filePath(QStringLiteral("nothing.adi")));
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].caption, QStringLiteral("Kermovanthile"));
        QVERIFY(!h.form->Button2->isEnabled());
        QVERIFY(h.form->ProgressBar1->isHidden());
        QCOMPARE(h.form->statusText(), QStringLiteral("Version 1.02"));
    }

    void secondStartIgnored() {
        LogDir dir(kLog);
        LogDir other(kLog);
        Harness h;
        h.form->show();
        bool tried = false;
        h.form->onPendingEvents = [&] {
            if (tried) {
                return;
            }
            tried = true;
            QVERIFY(!h.form->Button4->isEnabled());
            QVERIFY(!h.form->Button1->isEnabled());
            QVERIFY(!h.form->Edit1->isEnabled());
            // Even a press that gets through, with another path, starts nothing.
            h.form->Edit1->setText(other.log);
            h.form->Button4Click();
        };
        start(*h.form, dir.log);

        QVERIFY(tried);
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("information"));
        QCOMPARE(callsIn(dir.path("Contest_new.adi")), kNewLogCalls);
        QVERIFY(!other.has("Contest_new.adi"));
        QVERIFY(!other.has("temp.zvk"));
    }

    void closingDuringRun() {
        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        bool closed = true;
        h.form->onPendingEvents = [&] {
            if (h.form->statusText() == QStringLiteral("Writing unique QSOs ...") && closed) {
                closed = h.form->close();
            }
        };
        bool visibleAtSummary = false;
        h.boxes.onShow = [&] { visibleAtSummary = f.isVisible(); };
        start(f, dir.log);

        QVERIFY(!closed);
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("information"));
        QVERIFY(visibleAtSummary);
        QCOMPARE(callsIn(dir.path("Contest_new.adi")), kNewLogCalls);
        QVERIFY(!f.isVisible());  // closed once the run ended
    }
};

QTEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
