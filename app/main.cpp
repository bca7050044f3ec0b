// Kermovanthile: finds the QSOs logged more than once in an ADIF log.
#include <QApplication>
#include <QIcon>

#include "Unit1.h"
#include "engine_text.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(fromEngine(kmv::form::kTitle));
    QApplication::setApplicationVersion(QStringLiteral(KMV_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kermovanthile"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kermovanthile.png")));

    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
