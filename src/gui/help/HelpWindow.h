#pragma once

#include <QStringList>
#include <QWidget>

class QCoreApplication;
class QDialogButtonBox;
class QPushButton;
class QTextBrowser;

// The program's German help: one HTML page per topic, bundled in the program. One window is
// shared by every caller; showing a topic brings it to the front.
//
// Topics (the page names without ".html"): "index" (contents), "sicherungsauftrag", "quellen",
// "aktualisieren-und-pruefen", "protokoll", "archivinhalt", "wiederherstellen", "kommentar",
// "quellen-aus-archiv", "vorlagen", "dateitypen", "optionen", "befehlszeile", "cron",
// "dateimanager", "zeitplan-und-verlauf".
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    // Shows the topic's page (the contents for an unknown topic) and returns the window.
    static HelpWindow *showTopic(QWidget *parent, const QString &topicId);
    // Gives a widget (a page, a dialog) its topic, which F1 and "Direkte Hilfe" open for it and
    // for everything inside it.
    static void setTopic(QWidget *widget, const QString &topicId);
    // Gives a dialog its topic and lets the help button of its button box open that topic.
    static void connectHelpButton(QDialogButtonBox *buttons, QWidget *dialog,
                                  const QString &topicId);
    // The "OK", "Abbrechen" and "&Hilfe" buttons of a dialog, named "Buttons", whose help button
    // opens the dialog's topic.
    static QDialogButtonBox *createDialogButtons(QWidget *dialog, const QString &topicId);
    // The topic of the widget or of the nearest widget around it that has one; "index" if none.
    static QString topicOf(const QWidget *widget);
    // Every topic the help has a page for.
    static QStringList topics();
    // Lets F1 open the topic of the focused widget in every window of the program, dialogs
    // included (the main window's own "Direkte Hilfe" keeps its key).
    static void installHelpKey(QCoreApplication &application);

    // The topic shown now.
    QString currentTopic() const;

private:
    explicit HelpWindow(QWidget *parent);
    void open(const QString &topicId);

    QTextBrowser *m_browser = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forward = nullptr;
};
