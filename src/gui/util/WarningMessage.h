#pragma once

#include <QString>

class QWidget;

// Shows text in the program's message dialog as a warning titled "Fehler!" with OK.
void showWarning(QWidget *parent, const QString &text);
