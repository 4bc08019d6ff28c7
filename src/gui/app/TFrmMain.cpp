#include "gui/app/TFrmMain.h"

TFrmMain::TFrmMain(QWidget *parent) : QMainWindow(parent)
{
    setMinimumSize(800, 570);
}
