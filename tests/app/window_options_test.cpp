// "Match options...": the dialog as a user drives it from the context menu,
// and what the chosen options do to the status line, the summary and the
// new log.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <vector>

#include "context_menu.h"
#include "engine_text.h"
#include "fakes.h"
#include "form/match_options.h"
#include "match_options_dialog.h"
#include "output/output_files.h"

namespace options = kmv::form::options;
using kmv::MatchRule;

namespace {

// From station K1AB: DL1A on SSB, on AM 20 s later (the same family), then
// on SSB from another station; OK1X twice on CW. With the defaults the third
// DL1A and the second OK1X are duplicates; with mode family and station, the
// AM one and the second OK1X.
const QByteArray kLog =
    "Test log\r\n"
    "<EOH>\r\n"
    "<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120000 <BAND:3>20M <MODE:3>SSB "
    "<STATION_CALLSIGN:4>K1AB <EOR>\r\n"
    "<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120020 <BAND:3>20M <MODE:2>AM "
    "<STATION_CALLSIGN:4>K1AB <EOR>\r\n"
    "<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120030 <BAND:3>20M <MODE:3>SSB "
    "<STATION_CALLSIGN:4>W2CD <EOR>\r\n"
    "<CALL:4>OK1X <QSO_DATE:8>20240315 <TIME_ON:6>130000 <BAND:3>40M <MODE:2>CW "
    "<STATION_CALLSIGN:4>K1AB <EOR>\r\n"
    "<CALL:4>OK1X <QSO_DATE:8>20240315 <TIME_ON:6>130030 <BAND:3>40M <MODE:2>CW "
    "<STATION_CALLSIGN:4>K1AB <EOR>\r\n";

const QString kVersion = QStringLiteral("Version 1.02");
const QString kWithOptions = QStringLiteral("Version 1.02 - options: mode family, station, mark");

void start(TForm1& form, const QString& path) {
    form.Edit1->setText(path);
    QTest::mouseClick(form.Button4, Qt::LeftButton);
}

QString statusLabel(const TForm1& form) {
    return form.StatusBar1->findChild<QLabel*>()->text();
}

// A rule as the user names it; every option that differs from its default
// is named, so equal names are equal rules.
QString named(const MatchRule& rule) {
    return fromEngine(kmv::ruleText(rule));
}

MatchRule familyStationMark() {
    MatchRule rule;
    rule.mode = MatchRule::ModeLevel::Family;
    rule.station = true;
    rule.mark = true;
    return rule;
}

// Opens the dialog as a user does: a right click on `on` (the window by
// default), then the menu's last entry by the keys. A spin box's menu runs its
// own event loop inside the click: the keys go in from a timer.
MatchOptionsDialog* openFromMenu(TForm1& form, QWidget* on = nullptr) {
    if (QApplication::activePopupWidget()) {
        return nullptr;
    }
    QTimer::singleShot(0, &form, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menu->activateWindow();
            QTest::keyClick(menu, Qt::Key_Up);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    if (on) {
        rightClick(form, on, QPoint(on->width() / 2, on->height() / 2));
    } else {
        rightClick(form, &form, QPoint(5, 50));
    }
    if (!QTest::qWaitFor([&] { return form.matchOptionsDialog() != nullptr; })) {
        return nullptr;
    }
    MatchOptionsDialog* dialog = form.matchOptionsDialog();
    return QTest::qWaitForWindowActive(dialog) ? dialog : nullptr;
}

// Each mode level alone, each box alone, and all at once.
std::vector<MatchRule> someRules() {
    std::vector<MatchRule> rules;
    for (const options::ModeChoice& choice : options::kModeChoices) {
        MatchRule rule;
        rule.mode = choice.level;
        rules.push_back(rule);
    }
    for (const options::OptionBox& box : options::kBoxes) {
        MatchRule rule;
        rule.*box.option = true;
        rules.push_back(rule);
    }
    MatchRule all;
    all.mode = MatchRule::ModeLevel::Submode;
    for (const options::OptionBox& box : options::kBoxes) {
        all.*box.option = true;
    }
    rules.push_back(all);
    return rules;
}

// The records of a log's body, in file order.
QStringList recordsIn(const QString& path) {
    static const QRegularExpression eor(QStringLiteral("<EOR>"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromLatin1(readAll(path));
    QStringList records;
    for (const QString& record :
         text.mid(text.indexOf(QStringLiteral("<EOH>"), 0, Qt::CaseInsensitive)).split(eor)) {
        if (!record.trimmed().isEmpty()) {
            records.append(record);
        }
    }
    return records;
}

}  // namespace

class WindowOptionsTest : public QObject {
    Q_OBJECT

  private slots:
    // The dialog holds the tables' controls and texts, and its pair of
    // functions carries every option both ways.
    void dialogShowsTheTables() {
        MatchOptionsDialog dialog;
        QCOMPARE(dialog.windowTitle(), fromEngine(options::kCaption));
        QCOMPARE(dialog.modeList()->count(), int(options::kModeChoices.size()));
        for (std::size_t row = 0; row < options::kModeChoices.size(); ++row) {
            const int item = int(row);
            QCOMPARE(dialog.modeList()->itemText(item),
                     fromEngine(options::kModeChoices[row].label));
            QCOMPARE(dialog.modeList()->itemData(item, Qt::ToolTipRole).toString(),
                     fromEngine(options::kModeChoices[row].tip));
            dialog.modeList()->setCurrentIndex(item);
            QCOMPARE(dialog.modeList()->toolTip(), fromEngine(options::kModeChoices[row].tip));
        }
        for (std::size_t row = 0; row < options::kBoxes.size(); ++row) {
            QCOMPARE(dialog.box(row)->text(), fromEngine(options::kBoxes[row].label));
            QCOMPARE(dialog.box(row)->toolTip(), fromEngine(options::kBoxes[row].tip));
        }
        QCOMPARE(dialog.defaultsButton()->text(), fromEngine(options::kDefaults));
        QCOMPARE(dialog.okButton()->text(), fromEngine(options::kOk));
        QCOMPARE(dialog.cancelButton()->text(), fromEngine(options::kCancel));

        for (const MatchRule& rule : someRules()) {
            dialog.setRule(rule);
            QCOMPARE(named(dialog.rule()), named(rule));
            QCOMPARE(dialog.modeList()->currentIndex(), int(options::modeRow(rule.mode)));
            for (std::size_t row = 0; row < options::kBoxes.size(); ++row) {
                QCOMPARE(dialog.box(row)->isChecked(), rule.*options::kBoxes[row].option);
            }
        }
    }

    // A whole session: the options chosen by keys and clicks, Start using
    // them and saying so, the dialog showing them again, then the defaults
    // bringing every text back to what a window that never had options shows.
    void chosenOptionsReachTheRun() {
        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(statusLabel(f), kVersion);

        MatchOptionsDialog* dialog = openFromMenu(f);
        QVERIFY(dialog);
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(named(dialog->rule()), QString());
        // The mode list has the focus first; the boxes follow in the tab order.
        QCOMPARE(QApplication::focusWidget(), dialog->modeList());
        QTest::keyClick(dialog->modeList(), Qt::Key_Down);
        QTest::keyClick(dialog->modeList(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->box(0));
        QTest::keyClick(dialog->box(0), Qt::Key_Space);
        QTest::mouseClick(dialog->box(2), Qt::LeftButton);
        // Nothing holds until OK.
        QCOMPARE(named(f.matchOptions()), QString());
        QCOMPARE(statusLabel(f), kVersion);
        // Enter in a check box is OK.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!f.matchOptionsDialog());
        QCOMPARE(named(f.matchOptions()), named(familyStationMark()));
        QCOMPARE(statusLabel(f), kWithOptions);

        start(f, dir.log);
        QCOMPARE(f.lastResult().outcome, kmv::Outcome::Completed);
        QCOMPARE(h.boxes.shown.size(), 1);
        QVERIFY2(
            h.boxes.shown[0].text.endsWith(QStringLiteral("\nOptions: mode family, station, mark")),
            qPrintable(h.boxes.shown[0].text));
        QCOMPARE(statusLabel(f), kWithOptions);
        // Marked, not removed: every record in log order, the AM DL1A and the
        // second OK1X carrying the mark.
        const QStringList records = recordsIn(dir.path("Contest_new.adi"));
        QCOMPARE(records.size(), 5);
        QStringList marked;
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (records[i].contains(fromEngine(kmv::kDupeMarkField))) {
                marked.append(QString::number(i));
            }
        }
        QCOMPARE(marked, (QStringList{"1", "4"}));
        QCOMPARE(callsIn(dir.path("Contest_new.adi")),
                 (QStringList{"DL1A", "DL1A", "DL1A", "OK1X", "OK1X"}));

        // Opened again, the dialog shows the options held; Defaults sets its
        // controls only, OK applies them.
        dialog = openFromMenu(f);
        QVERIFY(dialog);
        QCOMPARE(named(dialog->rule()), named(familyStationMark()));
        QTest::mouseClick(dialog->defaultsButton(), Qt::LeftButton);
        QCOMPARE(named(dialog->rule()), QString());
        QCOMPARE(named(f.matchOptions()), named(familyStationMark()));
        QCOMPARE(statusLabel(f), kWithOptions);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.matchOptionsDialog());
        QCOMPARE(named(f.matchOptions()), QString());

        // What a window that never had options shows after the same run.
        LogDir twinDir(kLog);
        Harness twin;
        twin.form->show();
        start(*twin.form, twinDir.log);
        QCOMPARE(statusLabel(f), statusLabel(*twin.form));
        h.boxes.shown.clear();
        start(f, dir.log);
        QCOMPARE(h.boxes.shown.size(), 1);
        QCOMPARE(twin.boxes.shown.size(), 1);
        QCOMPARE(h.boxes.shown[0].text.replace(dir.dir.path(), "DIR"),
                 twin.boxes.shown[0].text.replace(twinDir.dir.path(), "DIR"));
        QCOMPARE(statusLabel(f), statusLabel(*twin.form));
        QCOMPARE(readAll(dir.path("Contest_new.adi")), readAll(twinDir.path("Contest_new.adi")));
    }

    // Each menu reaches the dialog: the window's, and the edit fields' under
    // their standard entries.
    void openedFromEveryMenu_data() {
        QTest::addColumn<QString>("on");  // a control's name, or the window
        QTest::newRow("window") << "Form1";
        QTest::newRow("path box") << "Edit1";
        QTest::newRow("seconds") << "SpinEdit1";
    }
    void openedFromEveryMenu() {
        QFETCH(QString, on);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QWidget* widget = on == f.objectName() ? &f : f.findChild<QWidget*>(on);
        QVERIFY(widget);
        MatchOptionsDialog* dialog = openFromMenu(f, widget == &f ? nullptr : widget);
        QVERIFY(dialog);
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!f.matchOptionsDialog());
    }

    // Every way out but OK leaves the options and the status line as they were.
    void discarded_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closed") << "close";
    }
    void discarded() {
        QFETCH(QString, how);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        MatchOptionsDialog* dialog = openFromMenu(f);
        QVERIFY(dialog);
        dialog->setRule(familyStationMark());
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.matchOptionsDialog());

        dialog = openFromMenu(f);
        QVERIFY(dialog);
        MatchRule other;
        other.mode = MatchRule::ModeLevel::Submode;
        other.satellite = true;
        other.keepConfirmations = true;
        dialog->setRule(other);
        if (how == QStringLiteral("cancel")) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        } else if (how == QStringLiteral("escape")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QVERIFY(dialog->close());
        }
        QTRY_VERIFY(!f.matchOptionsDialog());
        QCOMPARE(named(f.matchOptions()), named(familyStationMark()));
        QCOMPARE(statusLabel(f), kWithOptions);
    }

    // During a run the entry (shown disabled) opens nothing, even when chosen
    // through a path that ignores the disabled state.
    void noDialogDuringRun() {
        LogDir dir(kLog);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        bool tried = false;
        f.onPendingEvents = [&] {
            if (tried) {
                return;
            }
            tried = true;
            QVERIFY(!f.matchOptionsEnabled());
            f.MatchOptionsClick();
            QVERIFY(!f.matchOptionsDialog());
        };
        start(f, dir.log);
        QVERIFY(tried);
        QVERIFY(!f.matchOptionsDialog());
        QCOMPARE(named(f.matchOptions()), QString());
        QVERIFY(f.matchOptionsEnabled());
    }
};

QTEST_MAIN(WindowOptionsTest)
#include "window_options_test.moc"
