#include "gui/app/TFrmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TFrmMain window;
    window.setWindowTitle(QStringLiteral("Vandrel`s Packwart 1.08"));
    window.show();
    return app.exec();
}
