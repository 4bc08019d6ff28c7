#pragma once

#include <QApplication>

// The application object: every error that reaches the event loop goes to the error report
// instead of ending the program.
class PackwartApplication : public QApplication
{
    Q_OBJECT

public:
    PackwartApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
