/*
 * Sorts an exception caught at the edge of an action or of the event loop by its type and shows
 * its message in one shared dialog, or writes it to standard error when no dialog is set or one
 * report is already open. guard() catches, reportCurrentException() finds the text, report() does
 * the output.
 */
#include "gui/app/ErrorReport.h"

#include "core/util/PackwartError.h"
#include "gui/util/TExtDialog.h"

#include <QAction>
#include <QTextStream>

#include <new>

namespace {

TExtDialog *g_dialog = nullptr;
bool g_reporting = false;

const QString AdviceQuit = QStringLiteral("Es wird empfohlen, das Programm zu beenden!");

} // namespace

void ErrorReport::setDialog(TExtDialog *msgException)
{
    g_dialog = msgException;
}

void ErrorReport::reportCurrentException()
{
    try {
        // Rethrows the exception in flight so that the handlers below can sort it; with none in
        // flight, a bare throw ends the program.
        throw;
    } catch (const PackwartError &error) {
        report(error.message(), AdviceQuit);
    } catch (const std::bad_alloc &) {
        // Must stand before std::exception, its base class, which would otherwise catch it.
        report(
            QStringLiteral("Zu wenig Arbeitsspeicher\nGrund: Kein Arbeitsspeicher mehr verfügbar."),
            AdviceQuit);
    } catch (const std::exception &error) {
        report(QString::fromLocal8Bit(error.what()), AdviceQuit);
    } catch (...) {
        report(QStringLiteral("Unbekannter Fehler"), AdviceQuit);
    }
}

void ErrorReport::report(const QString &message, const QString &advice)
{
    // An error inside the report itself must not open a second report over the first.
    if (g_reporting || !g_dialog) {
        QTextStream(stderr) << "Schwerer Programm-Fehler: " << message << '\n';
    } else {
        g_reporting = true;
        try {
            g_dialog->ExecuteFmt({message, advice});
        } catch (...) {
            QTextStream(stderr) << "Schwerer Programm-Fehler: " << message << '\n';
        }
        g_reporting = false;
    }
}

void ErrorReport::guard(const std::function<void()> &action)
{
    try {
        action();
    } catch (...) {
        reportCurrentException();
    }
}

void ErrorReport::connectAction(QAction *action, QObject *context, std::function<void()> handler)
{
    // Qt drops the connection when context is destroyed, so the handler cannot run after it.
    QObject::connect(action, &QAction::triggered, context,
                     [handler = std::move(handler)] { guard(handler); });
}
