#pragma once

#include <QString>

#include <exception>
#include <functional>

class QAction;
class QObject;
class TExtDialog;

// The report for every error that no other part of the program handles ("Schwerer
// Programm-Fehler"). The program goes on after it; the operation that failed is abandoned.
class ErrorReport
{
public:
    // The dialog that shows the report; until one is set, reports go to standard error.
    static void setDialog(TExtDialog *msgException);

    // Shows the report for the exception currently being handled (call inside a catch block).
    static void reportCurrentException();
    static void report(const QString &message, const QString &advice);

    // Runs an action and reports whatever it throws: the edge of every action of the windows.
    static void guard(const std::function<void()> &action);
    // Connects the action so that its handler runs guarded.
    static void connectAction(QAction *action, QObject *context, std::function<void()> handler);
};
