// The window outside a run: its start state, layout, Browse, the seconds
// field and dropping a file.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "fakes.h"

namespace {

// Where a line edit draws its cursor. It scrolls its text when it paints,
// so it is painted first.
int cursorX(QLineEdit* edit) {
    // repaint() paints at once, where update() would only queue a paint event and leave the old
    // scroll position to be read. The rectangle is in the edit's own coordinates, so two results
    // from the same edit can be subtracted from each other.
    edit->repaint();
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

}  // namespace

// Checks the window while no search is under way. The tests that need a window each build their
// own Harness, so typed text, a chosen file or a checked button does not carry over from one test
// or data row to the next. A slot runs once per row of its _data partner. Tests that read
// QApplication::focusWidget() first activate the window and wait for it, because without an active
// window there is no focus widget to compare or to send keys to. Calls to the file dialog and the
// message boxes are read back from h.dialogs and h.boxes.
class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Everything up to show() is read from the form as it was constructed; only the caption length
    // and the position are read once it is on screen.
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
        // 13 letters, 64 spaces and 10 letters make 87. The length is compared on its own first,
        // because a wrong number of spaces is easier to see as a number than in two long strings.
        QCOMPARE(f.windowTitle().size(), 87);
        QCOMPARE(f.windowTitle(), QStringLiteral("Kermovanthile") + QString(64, u' ') +
                                      QStringLiteral("Velmorasti"));
        // Fixed size, no maximise.
        QCOMPARE(f.size(), QSize(417, 140));
        // Equal minimum and maximum sizes are what keep a widget from being resized, so this holds
        // the window at 417 by 140.
        QCOMPARE(f.minimumSize(), f.maximumSize());
        QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
        // Task bars show the title alone; the caption stays as it is.
        QCOMPARE(f.windowIconText(), QStringLiteral("Kermovanthile"));
        f.show();
        // Measured again once the window is up, so that a caption changed or trimmed on the way to
        // the screen fails here.
        QCOMPARE(f.windowTitle().size(), 87);
        // Where it was drawn to stand, on a screen with room for it.
        QCOMPARE(f.pos(), QPoint(357, 205));
    }

    // Each row names a child by its object name and gives its rectangle inside the window. The
    // numbers depend on each other: the progress bar ends at 109 + 12 = 121, where the status bar
    // begins, and that ends at 121 + 19 = 140, the window's height. Moving one control can mean
    // changing its neighbours' rows too.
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
        // findChild looks for the object name, so renaming a control's object breaks its row even
        // if the member keeps its name. QVERIFY leaves the function on a null result, before the
        // pointer is used.
        auto* w = h.form->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), rect);
        // Stays empty for widgets that are neither label, button nor spin box. For Edit1,
        // ProgressBar1 and StatusBar1 the row's empty text therefore matches by default, and only
        // the geometry is tested. For RadioButton1 the empty text is a real check, since a radio
        // button is a QAbstractButton.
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
        // The height of 1000 is just room to grow: the text wraps at the label's width, and the
        // result tells how tall the wrapped lines are. The label is 26 pixels high, so two lines
        // of 13 pixels fit and a third would not.
        const QRect wrapped = QFontMetrics(f.Label2->font())
                                  .boundingRect(QRect(0, 0, f.Label2->width(), 1000),
                                                Qt::TextWordWrap, f.Label2->text());
        QVERIFY2(wrapped.height() <= f.Label2->height(), qPrintable(f.font().toString()));
        QVERIFY(f.RadioButton2->sizeHint().width() <= f.RadioButton2->width());
        // The bare text width is measured here, not sizeHint(), because a push button's hint also
        // counts the style's margins and would ask for more than the caption needs.
        for (QPushButton* button : {f.Button1, f.Button2, f.Button4}) {
            QVERIFY(QFontMetrics(button->font()).horizontalAdvance(button->text()) <
                    button->width());
        }
    }

    // Tab and Shift+Tab stop on the checked radio button only; Break is
    // disabled at start, so the order wraps after it.
    void tabOrder_data() {
        QTest::addColumn<bool>("noLimit");
        QTest::newRow("time limit checked") << false;
        QTest::newRow("no limit checked") << true;
    }
    void tabOrder() {
        QFETCH(bool, noLimit);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(QApplication::focusWidget(), f.Edit1);
        QRadioButton* checked = noLimit ? f.RadioButton2 : f.RadioButton1;
        checked->setChecked(true);
        // The expected stops in order. The forward loop starts at 1 because the focus is already
        // on Edit1, and the remainder brings it round: the fifth Tab gives 5 % 5 = 0, Edit1 again.
        // The backward loop then starts from there, so its first Shift+Tab must land on the last
        // entry, the checked radio button.
        const QList<QWidget*> order = {f.Edit1, f.Button1, f.Button4, f.SpinEdit1, checked};
        for (int i = 1; i <= order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
        }
        for (int i = order.size() - 1; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), order[i]);
        }
        // NoFocus rules out focus by mouse click as well as by Tab, which the loops above could
        // not show.
        for (QWidget* never : QList<QWidget*>{f.ProgressBar1, f.StatusBar1, f.Label1, f.Label2}) {
            QCOMPARE(never->focusPolicy(), Qt::NoFocus);
        }
    }

    // Every arrow key moves from the one radio button to the other and checks it.
    void radioArrows() {
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.RadioButton1->setFocus(Qt::TabFocusReason);
        QRadioButton* at = f.RadioButton1;
        // Each key comes twice in a row. The first press goes from RadioButton1 to RadioButton2
        // and the second back again, so each key is tried from both ends and has to wrap round in
        // one of the two cases.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Right,
                                  Qt::Key_Right, Qt::Key_Left, Qt::Key_Left}) {
            QTest::keyClick(at, key);
            at = at == f.RadioButton1 ? f.RadioButton2 : f.RadioButton1;
            QCOMPARE(QApplication::focusWidget(), at);
            QVERIFY(at->isChecked());
        }
    }

    // Enter and keypad Enter press the focused button, as Space does; with
    // Ctrl or Alt they do not, and in the path box Enter presses nothing.
    void enterPressesTheFocusedButton_data() {
        // The keys and modifiers are stored as int, and the casts in the rows are needed because a
        // value must have exactly its column's type. The last two columns are the clicks expected
        // on Browse and on Start.
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("browsed");
        QTest::addColumn<int>("started");
        const int none = Qt::NoModifier;
        // Qt reports the keypad's Enter as Key_Enter with KeypadModifier set. Code that accepted a
        // key only with no modifiers at all would pass the Return rows and fail the keypad ones.
        const int keypad = Qt::KeypadModifier;
        QTest::newRow("Browse, Return") << "Button1" << int(Qt::Key_Return) << none << 1 << 0;
        QTest::newRow("Browse, keypad Enter")
            << "Button1" << int(Qt::Key_Enter) << keypad << 1 << 0;
        QTest::newRow("Start, Return") << "Button4" << int(Qt::Key_Return) << none << 0 << 1;
        QTest::newRow("Start, keypad Enter") << "Button4" << int(Qt::Key_Enter) << keypad << 0 << 1;
        QTest::newRow("Start, Space") << "Button4" << int(Qt::Key_Space) << none << 0 << 1;
        QTest::newRow("Start, Ctrl+Return")
            << "Button4" << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0 << 0;
        QTest::newRow("Start, Alt+Return")
            << "Button4" << int(Qt::Key_Return) << int(Qt::AltModifier) << 0 << 0;
        QTest::newRow("path box, Return") << "Edit1" << int(Qt::Key_Return) << none << 0 << 0;
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, focused);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, browsed);
        QFETCH(int, started);
        Harness h;
        TForm1& f = *h.form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QWidget* widget = f.findChild<QWidget*>(focused);
        QVERIFY(widget);
        widget->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), widget);
        // The spies count clicked signals, and the lists of dialog calls and boxes then show that
        // a click also had its effect. The path box is left empty, so a press on Start ends in one
        // message box and not in a run.
        QSignalSpy browse(f.Button1, &QPushButton::clicked);
        QSignalSpy start(f.Button4, &QPushButton::clicked);
        QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(browse.count(), browsed);
        QCOMPARE(start.count(), started);
        // Browse asked the dialog; Start with an empty path box said so.
        QCOMPARE(h.dialogs.currents.size(), browsed);
        QCOMPARE(h.boxes.shown.size(), started);
    }

    void browse() {
        Harness h;
        TForm1& f = *h.form;
        const QString chosen = QStringLiteral("/logs/Contest.ADI");
        // One answer for each of the four calls below, where nullopt stands for a cancel. The path
        // handed to the dialog is the last choice and not the box's text: at the third call the
        // box holds "/typed/other.adi", yet the dialog gets the chosen path. "/logs/b.adi" is
        // missing from the recorded paths because it is only the answer to the last call.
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
        QCOMPARE(h.dialogs.labels.constFirst(), (QStringList{"ADIF files (*.ADI)", "All files"}));
    }

    // The dialog as Browse shows it: the entries read as written, and the
    // first shows .ADI files in any letter case.
    void fileDialogEntries() {
        QTemporaryDir dir;
        // Three spellings of the extension test the first filter's disregard for letter case. "e"
        // has no dot, so a second filter that asked for one, such as "*.*" read literally, would
        // lose it.
        for (const char* name : {"a.adi", "B.ADI", "c.Adi", "d.txt", "e"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFileDialog dialog;
        DialogFileChooser::prepare(dialog, dir.filePath(QStringLiteral("a.adi")),
                                   kmv::form::kFileFilters, kmv::form::kFirstFilter);
        dialog.setDirectory(dir.path());
        // The two object names used here belong to the widgets of Qt's own file dialog. A native
        // platform dialog has no such children, so the lookup works only while the prepared dialog
        // is the Qt one.
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QCOMPARE(types->count(), 2);
        QCOMPARE(types->itemText(0), QStringLiteral("ADIF files (*.ADI)"));
        QCOMPARE(types->itemText(1), QStringLiteral("All files"));
        QCOMPARE(types->currentIndex(), 0);
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(list);
        // The names the list offers: shown and not greyed out.
        auto offered = [&] {
            QStringList names;
            // The root is fetched anew at each call, because the list fills while the test waits
            // and an index kept from an earlier call could be out of date.
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                const QModelIndex index = list->model()->index(row, 0, root);
                if (index.flags() & Qt::ItemIsEnabled) {
                    names.append(index.data().toString());
                }
            }
            // The order is by character code, capitals first, which is why "B.ADI" stands before
            // "a.adi" in the expected lists.
            names.sort();
            return names;
        };
        // The dialog's model reads the folder in the background, so the list may still be empty at
        // first. QTRY_COMPARE keeps calling offered() until it matches or time runs out.
        QTRY_COMPARE(offered(), (QStringList{"B.ADI", "a.adi", "c.Adi"}));
        dialog.selectNameFilter(dialog.nameFilters().at(1));
        QTRY_COMPARE(offered(), (QStringList{"B.ADI", "a.adi", "c.Adi", "d.txt", "e"}));
    }

    // The text and the value are compared separately because they can differ while typing. Letters
    // are turned away key by key, so "1a2b" leaves "12", but signs and the decimal point are let
    // in. Text that is no whole number then reads as 0: "1.5" gives 0, not 1.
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
        // Empties the field first, so that the row's keys are typed into an empty field and not
        // over a selection. The keys go straight to the field, so the window need not be active.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);  // refused, changes nothing
        QCOMPARE(field->text(), shown);
        QCOMPARE(field->value(), value);
    }

    // Five digits show in full in the field's 49 pixels, and six, a value
    // typed over the maximum: nothing is scrolled out of view when the cursor
    // stands after the last digit.
    void secondsFieldShowsFiveDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("12345") << "12345";
        QTest::newRow("90000") << "90000";
        QTest::newRow("88888") << "88888";
        QTest::newRow("100000") << "100000";
        QTest::newRow("888888") << "888888";
    }
    void secondsFieldShowsFiveDigits() {
        QFETCH(QString, typed);
        Harness h;
        SecondsField* field = h.form->SpinEdit1;
        h.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
        QCOMPARE(field->size(), QSize(49, 22));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), typed);
        QLineEdit* edit = field->findChild<QLineEdit*>();
        QVERIFY(edit);
        // The view is scrolled only if the text is wider than the edit. In that case the cursor at
        // End stands near the right edge and at Home near the left, so their distance is the
        // visible width and not the text's. For example, a text of 40 pixels in a 30-pixel view
        // would give about 30, short of the 39 required. The one pixel taken off allows for
        // rounding.
        const int end = cursorX(edit);
        QTest::keyClick(field, Qt::Key_Home);
        const int home = cursorX(edit);
        QTest::keyClick(field, Qt::Key_End);
        QCOMPARE(cursorX(edit), end);
        // Scrolled at the end, the first digit would stand left of the text's start.
        QVERIFY2(end - home >= QFontMetrics(edit->font()).horizontalAdvance(typed) - 1,
                 qPrintable(QStringLiteral("%1 of %2")
                                .arg(end - home)
                                .arg(QFontMetrics(edit->font()).horizontalAdvance(typed))));
        // right() is the last pixel inside the edit, so in a field 49 wide it may be 48 at most.
        QVERIFY(edit->geometry().right() < field->width());
    }

    // The narrower arrows still step the value when clicked.
    void secondsFieldArrowsClicked() {
        Harness h;
        SecondsField* field = h.form->SpinEdit1;
        h.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
        // The option is filled by hand because initStyleOption() is protected in Qt's spin boxes.
        // Size, frame and subcontrols have to describe the field as it is drawn, or the style
        // would place the arrows elsewhere and the clicks would miss them.
        QStyleOptionSpinBox option;
        option.initFrom(field);
        option.rect = field->rect();
        option.frame = true;
        option.subControls = QStyle::SC_All;
        const QRect up = field->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                        QStyle::SC_SpinBoxUp, field);
        const QRect down = field->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                          QStyle::SC_SpinBoxDown, field);
        // A click where the up arrow and the edit overlapped would go to the edit, a child widget,
        // and never reach the field.
        QVERIFY(!up.intersects(field->findChild<QLineEdit*>()->geometry()));
        // From the starting 60, one click up gives 61 and two down give 59, so the down arrow is
        // also tested on its own and not just as undoing the first click.
        QTest::mouseClick(field, Qt::LeftButton, {}, up.center());
        QCOMPARE(field->text(), QStringLiteral("61"));
        QTest::mouseClick(field, Qt::LeftButton, {}, down.center());
        QTest::mouseClick(field, Qt::LeftButton, {}, down.center());
        QCOMPARE(field->text(), QStringLiteral("59"));
    }

    // The rows fit a step that is taken first and pulled into 0 to 90000 afterwards: 100000 - 1 =
    // 99999 becomes 90000, and -5 + 1 = -4 becomes 0. Pulling in first and stepping then would
    // give 89999 and 1.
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
        // Shows that typing alone left the out-of-range text as it was, so the change checked
        // below comes from the arrow key.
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
        // A real click, not a call of Button4Click(), because the mouse press also takes the focus
        // from the seconds field, as it does for a user. The correction must happen even though no
        // run begins.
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
        // The space in the name matters: a URL may write it as %20, and the box must show the
        // plain local path. data has to outlive both events, which hold only a pointer to it.
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/logs/dropped log.adi"))});
        const QPoint at(200, 70);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The point lies over SpinEdit1, but sendEvent() hands the event to the form itself, so it
        // is the form's own handling that is tested. In a real drag an enter event that is not
        // accepted is followed by no drop; here the drop is sent in any case, hence the separate
        // check of isAccepted().
        QApplication::sendEvent(&f, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &drop);
        QCOMPARE(f.Edit1->text(), QStringLiteral("/logs/dropped log.adi"));
    }
};

// Supplies a main() that creates the QApplication and runs the private slots. The .moc file is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
