// "Preview and report...": the context menu that reaches it, and whole
// previews driven through the window on small logs in a temporary folder.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "context_menu.h"
#include "engine_text.h"
#include "fakes.h"
#include "output/output_files.h"
#include "platform/files.h"
#include "search/run_files.h"

namespace {

// DL1A twice 20 s apart and once an hour later, OK1X twice 30 s apart.
const QByteArray kLog =
    "Test log\r\n"
    "<EOH>\r\n"
    "<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120000 <BAND:3>20M <MODE:3>SSB <EOR>\r\n"
    "<CALL:5>G4XYZ <QSO_DATE:8>20240315 <TIME_ON:6>120130 <BAND:3>20M <MODE:3>SSB <EOR>\r\n"
    "<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120020 <BAND:3>20M <MODE:3>SSB <EOR>\r\n"
    "<CALL:4>dl1a <QSO_DATE:8>20240315 <TIME_ON:4>1300 <BAND:3>20m <MODE:3>ssb <EOR>\r\n"
    "<CALL:4>OK1X <QSO_DATE:8>20240315 <TIME_ON:6>130000 <BAND:3>40M <MODE:2>CW <EOR>\r\n"
    "<CALL:4>OK1X <QSO_DATE:8>20240315 <TIME_ON:6>130030 <BAND:3>40M <MODE:2>CW <EOR>\r\n";

// Chooses the entry as a user does: a right click on the window, then the entry.
void choosePreview(TForm1& form) {
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    rightClick(form, &form, QPoint(5, 50));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    menu->activateWindow();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    // The preview begins once the menu's own handling is over.
    QTRY_VERIFY(!form.lastPreview().rows.empty() ||
                form.lastPreview().outcome != kmv::Outcome::NoSource);
}

void verifyIdle(const TForm1& form) {
    QVERIFY(!form.running());
    QVERIFY(form.previewEnabled());
    QVERIFY(form.ProgressBar1->isHidden());
    QVERIFY(!form.Button2->isEnabled());
    QVERIFY(form.Button4->isEnabled());
    QVERIFY(form.Edit1->isEnabled());
}

const QStringList kEntries = {QStringLiteral("Preview and report..."),
                              QStringLiteral("Match options...")};

}  // namespace

class WindowPreviewTest : public QObject {
    Q_OBJECT

  private slots:
    // The window's own menu holds our entries alone; an edit field's keeps its
    // standard entries and shows ours under a separator.
    void menuReached_data() {
        QTest::addColumn<QString>("on");     // a control's name, or the window
        QTest::addColumn<QString>("how");    // "mouse", "menu key", "shift+f10"
        QTest::addColumn<bool>("editMenu");  // the field's standard menu
        QTest::newRow("right click, window") << "Form1"
                                             << "mouse" << false;
        QTest::newRow("right click, Start") << "Button4"
                                            << "mouse" << false;
        QTest::newRow("right click, Break (disabled)") << "Button2"
                                                       << "mouse" << false;
        QTest::newRow("right click, status line") << "StatusBar1"
                                                  << "mouse" << false;
        QTest::newRow("right click, No limit") << "RadioButton2"
                                               << "mouse" << false;
        QTest::newRow("right click, path box") << "Edit1"
                                               << "mouse" << true;
        QTest::newRow("right click, seconds") << "SpinEdit1"
                                              << "mouse" << true;
        QTest::newRow("Menu key, Start") << "Button4"
                                         << "menu key" << false;
        QTest::newRow("Menu key, path box") << "Edit1"
                                            << "menu key" << true;
        QTest::newRow("Menu key, seconds") << "SpinEdit1"
                                           << "menu key" << true;
        QTest::newRow("Shift+F10, Browse") << "Button1"
                                           << "shift+f10" << false;
        QTest::newRow("Shift+F10, path box") << "Edit1"
                                             << "shift+f10" << true;
        QTest::newRow("Shift+F10, seconds") << "SpinEdit1"
                                            << "shift+f10" << true;
    }
    void menuReached() {
        QFETCH(QString, on);
        QFETCH(QString, how);
        QFETCH(bool, editMenu);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QWidget* widget = on == f.objectName() ? &f : f.findChild<QWidget*>(on);
        QVERIFY(widget);
        const auto seen = menuOpenedBy(f, [&] {
            if (how == QStringLiteral("mouse")) {
                // The window's own spot lies beside the path box's label.
                rightClick(f, widget,
                           widget == &f ? QPoint(5, 50)
                                        : QPoint(widget->width() / 2, widget->height() / 2));
                return;
            }
            widget->setFocus(Qt::TabFocusReason);
            QWidget* focused = QApplication::focusWidget();
            if (how == QStringLiteral("menu key")) {
                QTest::keyClick(focused, Qt::Key_Menu);
            } else {
                QTest::keyClick(focused, Qt::Key_F10, Qt::ShiftModifier);
            }
        });
        QVERIFY(seen);
        QVERIFY(seen->previewEnabled);
        QVERIFY(seen->optionsEnabled);
        QVERIFY(!QApplication::activePopupWidget());
        if (!editMenu) {
            QCOMPARE(seen->texts, kEntries);
            return;
        }
        QVERIFY2(seen->texts.size() > 4, qPrintable(seen->texts.join('|')));
        QCOMPARE(seen->texts.mid(seen->texts.size() - 3), QStringList{"-"} + kEntries);
        for (const QString& entry : kEntries) {
            QCOMPARE(seen->texts.count(entry), 1);
        }
        // Opened again, it still holds the entry once.
        const auto again = menuOpenedBy(
            f, [&] { rightClick(f, widget, QPoint(widget->width() / 2, widget->height() / 2)); });
        QVERIFY(again);
        QCOMPARE(again->texts, seen->texts);
    }

    // During a run both entries show disabled, and a preview chosen anyway
    // previews nothing.
    void disabledDuringRun() {
        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        std::optional<SeenMenu> seen;
        f.onPendingEvents = [&] {
            if (seen) {
                return;
            }
            f.onPendingEvents = nullptr;
            QVERIFY(!f.previewEnabled());
            seen = menuOpenedBy(f, [&] { rightClick(f, f.Button4, QPoint(5, 5)); });
            f.PreviewClick();
        };
        f.Edit1->setText(dir.log);
        f.Button4Click();
        QVERIFY(seen);
        QVERIFY(!seen->previewEnabled);
        QVERIFY(!seen->optionsEnabled);
        QCOMPARE(seen->texts, kEntries);
        QCOMPARE(f.lastResult().outcome, kmv::Outcome::Completed);
        QCOMPARE(f.lastPreview().outcome, kmv::Outcome::NoSource);
        QVERIFY(!QFile::exists(dir.report()));
        QVERIFY(h.reportsOpened.isEmpty());
        verifyIdle(f);
    }

    // The preview runs as a run does (the folder locked, its own texts, the
    // bar, Break), writes the report beside the log and asks to open exactly
    // that file; the last run's results stay.
    void previewWritesAndOpensTheReport() {
        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.Edit1->setText(dir.log);
        f.Button4Click();
        const kmv::RunResult run = f.lastResult();
        QCOMPARE(run.outcome, kmv::Outcome::Completed);
        QCOMPARE(h.boxes.shown.size(), 1);  // the run's summary
        const QStringList afterRun = dir.files();

        QStringList statuses;
        bool lockedDuring = false;
        bool liveDuring = false;
        // Each phase's text is on screen from its first event point, also on
        // a log this small.
        const QLabel* status = f.StatusBar1->findChild<QLabel*>();
        f.onPendingEvents = [&] {
            if (statuses.isEmpty() || statuses.constLast() != status->text()) {
                statuses.append(status->text());
            }
            kmv::RunFolder other;
            lockedDuring = !other.acquire(QFile::encodeName(dir.dir.path()).toStdString());
            liveDuring = f.ProgressBar1->isVisible() && f.Button2->isEnabled() &&
                         !f.Button4->isEnabled() && !f.Edit1->isEnabled() && !f.previewEnabled();
        };
        choosePreview(f);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(f.lastPreview().outcome, kmv::Outcome::Completed);
        QCOMPARE(statuses, (QStringList{"Preview: reading QSOs...", "Preview: pairing QSOs..."}));
        QVERIFY(lockedDuring);
        QVERIFY(liveDuring);
        QCOMPARE(h.reportsOpened, QStringList{dir.report()});
        QCOMPARE(h.boxes.shown.size(), 1);  // no box of the preview's own
        QVERIFY(readAll(dir.report()).contains("<html"));
        QStringList expected = afterRun;
        expected.append(QStringLiteral("Contest_report.html"));
        expected.sort();
        QCOMPARE(dir.files(), expected);
        QCOMPARE(f.statusText(), QString());
        verifyIdle(f);
        // The run's results as they were.
        const kmv::RunResult& now = f.lastResult();
        QCOMPARE(now.outcome, run.outcome);
        QCOMPARE(now.duplicates, run.duplicates);
        QCOMPARE(now.newLogPath, run.newLogPath);
        QCOMPARE(now.pairPath, run.pairPath);
        QCOMPARE(now.timeSyncedPath, run.timeSyncedPath);
        // The folder is free again.
        kmv::RunFolder after;
        QVERIFY(after.acquire(QFile::encodeName(dir.dir.path()).toStdString()));
    }

    void noBrowserNamesTheReport() {
        LogDir dir(kLog);
        Harness h;
        h.browserStarts = false;
        h.form->show();
        h.form->Edit1->setText(dir.log);
        h.form->PreviewClick();
        QCOMPARE(h.reportsOpened, QStringList{dir.report()});
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("information"));
        QVERIFY2(h.boxes.shown[0].text.contains(dir.report()), qPrintable(h.boxes.shown[0].text));
        QVERIFY(QFile::exists(dir.report()));
    }

    // The path is checked as Start checks it, with the same boxes.
    void pathChecked_data() {
        QTest::addColumn<QString>("path");  // "log": the folder's log
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");  // empty: a failure naming the log
        QTest::newRow("no path") << QString() << kLog << "No source file set!";
        QTest::newRow("no header") << "log" << QByteArray("<CALL:4>DL1A <EOR>\r\n")
                                   << "<EOH> not found - no valid ADIF file!";
        QTest::newRow("missing log") << "missing" << kLog << QString();
    }
    void pathChecked() {
        QFETCH(QString, path);
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        LogDir dir(content);
        const QStringList before = dir.files();
        Harness h;
        h.form->show();
        h.form->Edit1->setText(path == QStringLiteral("log")       ? dir.log
                               : path == QStringLiteral("missing") ? dir.dir.filePath("x.adi")
                                                                   : path);
        h.form->PreviewClick();
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("error"));
        if (text.isEmpty()) {
            QCOMPARE(h.boxes.shown[0].caption, QStringLiteral("Kermovanthile"));
            QVERIFY(h.boxes.shown[0].text.contains(QStringLiteral("x.adi")));
        } else {
            QCOMPARE(h.boxes.shown[0].text, text);
        }
        QVERIFY(h.reportsOpened.isEmpty());
        QCOMPARE(dir.files(), before);
        QVERIFY(!h.form->running());
        QVERIFY(h.form->Button4->isEnabled());
    }

    // Another holder of the folder's lock: the busy box, no report.
    void folderBusy() {
        LogDir dir(kLog);
        const std::string folder = QFile::encodeName(dir.dir.path()).toStdString();
        kmv::RunFolder other;
        QVERIFY(other.acquire(folder));
        Harness h;
        h.form->show();
        h.form->Edit1->setText(dir.log);
        h.form->PreviewClick();
        QCOMPARE(h.form->lastPreview().outcome, kmv::Outcome::Failed);
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("error"));
        QCOMPARE(h.boxes.shown[0].text, fromEngine(kmv::folderBusyMessage(std::string(
                                            kmv::folderOf(h.form->Edit1->text().toStdString())))));
        QVERIFY(!QFile::exists(dir.report()));
        QVERIFY(h.reportsOpened.isEmpty());
        QVERIFY(h.form->Button4->isEnabled());
    }

    // Break, then Yes, in either phase: nothing is left behind.
    void breakThenYes_data() {
        QTest::addColumn<QString>("phase");
        QTest::newRow("reading") << "Preview: reading QSOs...";
        QTest::newRow("pairing") << "Preview: pairing QSOs...";
    }
    void breakThenYes() {
        QFETCH(QString, phase);
        LogDir dir(kLog);
        const QStringList before = dir.files();
        Harness h;
        h.form->show();
        h.boxes.answers = {true};
        bool pressed = false;
        h.form->onPendingEvents = [&] {
            if (!pressed && h.form->statusText() == phase) {
                pressed = true;
                QTest::mouseClick(h.form->Button2, Qt::LeftButton);
            }
        };
        h.form->Edit1->setText(dir.log);
        h.form->PreviewClick();
        QVERIFY(pressed);
        QCOMPARE(h.form->lastPreview().outcome, kmv::Outcome::Stopped);
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].kind, QStringLiteral("question"));
        QCOMPARE(h.boxes.shown[0].text,
                 QStringLiteral("Do you really want to stop DUPE searching?"));
        QCOMPARE(dir.files(), before);
        QVERIFY(h.reportsOpened.isEmpty());
        QCOMPARE(h.form->statusText(), QString());
        verifyIdle(*h.form);
        // A later preview is not stopped by the old request.
        h.form->onPendingEvents = nullptr;
        h.form->PreviewClick();
        QCOMPARE(h.form->lastPreview().outcome, kmv::Outcome::Completed);
    }

    // Closing the window during a preview waits for its end, as during a run:
    // the report is written and opened, then the window closes.
    void closingDuringPreview() {
        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        bool closed = true;
        f.onPendingEvents = [&] {
            if (closed) {
                closed = f.close();
            }
        };
        f.Edit1->setText(dir.log);
        f.PreviewClick();
        QVERIFY(!closed);
        QCOMPARE(f.lastPreview().outcome, kmv::Outcome::Completed);
        QCOMPARE(h.reportsOpened, QStringList{dir.report()});
        QVERIFY(!f.isVisible());
    }

    // The seconds field as it stands (typed, not yet confirmed) or No limit is
    // the report's chosen setting.
    void chosenSetting_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("noLimit");
        QTest::addColumn<int>("window");  // -1: no limit
        QTest::addColumn<int>("duplicates");
        QTest::newRow("in the table") << "10" << false << 10 << 0;
        QTest::newRow("added to the table") << "45" << false << 45 << 2;
        // The menu takes the focus from the field, which pulls the text into
        // range as Start's click does.
        QTest::newRow("over the maximum") << "100000" << false << 90000 << 3;
        QTest::newRow("no limit") << "45" << true << -1 << 3;
    }
    void chosenSetting() {
        QFETCH(QString, typed);
        QFETCH(bool, noLimit);
        QFETCH(int, window);
        QFETCH(int, duplicates);
        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.Edit1->setText(dir.log);
        (noLimit ? f.RadioButton2 : f.RadioButton1)->setChecked(true);
        f.SpinEdit1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        choosePreview(f);
        if (QTest::currentTestFailed()) {
            return;
        }
        const kmv::PreviewResult& result = f.lastPreview();
        QCOMPARE(result.outcome, kmv::Outcome::Completed);
        QVERIFY(result.chosenRow < result.rows.size());
        const kmv::PreviewRow& chosen = result.rows[result.chosenRow];
        QCOMPARE(chosen.window.value_or(-1), window);
        QCOMPARE(chosen.duplicates, duplicates);
        QCOMPARE(h.reportsOpened, QStringList{dir.report()});
    }
};

QTEST_MAIN(WindowPreviewTest)
#include "window_preview_test.moc"
