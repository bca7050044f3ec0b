// The real message boxes: what a failure message shows, read off the box.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "prompts.h"

// Opens real modal message boxes and compares the text their label displays with the message
// passed in. Both checks go through shownText(), which queues a reader, lets the prompt block, and
// returns the text once the reader has closed the box.
class PromptsTest : public QObject {
    Q_OBJECT

    // Shows `show` and returns the text the box's message label displays, as
    // plain text, before the box is closed.
    template <typename Show>
    static QString shownText(Show show) {
        QString shown;
        // Queued first because show() blocks: the timer fires inside the box's own event loop.
        QTimer::singleShot(0, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (label != nullptr) {
                QTextDocument document;
                if (label->textFormat() == Qt::PlainText) {
                    document.setPlainText(label->text());
                } else {
                    // Any other format is read as HTML, where tags vanish and a newline becomes a
                    // space, so the comparison fails.
                    document.setHtml(label->text());
                }
                shown = document.toPlainText();
            }
            // Ends the modal loop; without it show() would not return.
            box->done(QMessageBox::No);
        });
        show();
        // Still empty if no message box or label was found.
        return shown;
    }

  private slots:
    void logTextIsNeverTakenForMarkup() {
        MessageBoxPrompts prompts;
        const QString message = QStringLiteral(
            "'<B>20240101 1200' is not a valid date and time\n"
            "(the QSO_DATE and TIME_ON of QSO 3, call <I>W1AW)");
        QCOMPARE(shownText([&] {
                     prompts.tell(nullptr, Prompts::Icon::Error, QStringLiteral("Error"), message);
                 }),
                 message);
        QCOMPARE(shownText([&] { prompts.ask(nullptr, QStringLiteral("Confirm"), message); }),
                 message);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PromptsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "prompts_test.moc"
