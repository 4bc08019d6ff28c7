/*
 * Checks the help window together with the pages it shows, which are read from the program's
 * resources. Some tests open topics through HelpWindow::showTopic and look at the window and its
 * text browser; others read the HTML directly to check links and wording. A topic is the page's
 * file name without .html, and that name ties together showTopic, the links and the topic set on a
 * widget. An unknown name leads to the index page, so the tests compare currentTopic to notice a
 * page that has gone missing.
 */
#include "gui/help/HelpWindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

using namespace Qt::StringLiterals;

class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void topicOpensItsPage_data()
    {
        // The topics other windows open by name: each must keep its page.
        QTest::addColumn<QString>("topic");
        // The topic serves as row name too, so a failing page is named in the test output.
        for (const char *topic :
             {"index", "sicherungsauftrag", "quellen", "aktualisieren-und-pruefen", "protokoll",
              "archivinhalt", "wiederherstellen", "kommentar", "quellen-aus-archiv", "vorlagen",
              "dateitypen", "optionen", "befehlszeile", "cron", "dateimanager",
              "zeitplan-und-verlauf"})
            QTest::newRow(topic) << QString::fromLatin1(topic);
    }
    void topicOpensItsPage()
    {
        QFETCH(QString, topic);
        QWidget owner;
        HelpWindow *window = HelpWindow::showTopic(&owner, topic);
        QVERIFY(window->isVisible());
        // A visible window is not enough: a missing page would show the index instead, and only
        // this comparison tells them apart.
        QCOMPARE(window->currentTopic(), topic);
        auto *browser = window->findChild<QTextBrowser *>(u"HelpBrowser"_s);
        QVERIFY(!browser->documentTitle().isEmpty());
        QCOMPARE(window->windowTitle(), u"Hilfe - "_s + browser->documentTitle());
        // A lower bound on the text, so a page that has a title but hardly any content fails.
        QVERIFY(browser->toPlainText().size() > 200);
    }

    void everyLinkLeadsToAPage()
    {
        const QStringList topics = HelpWindow::topics();
        QVERIFY(topics.contains(u"index"_s));
        // The capture stops at a quote or #, and a quote must follow it. Links with a fragment,
        // such as cron.html#log, therefore do not match and are not counted as leading to a page.
        const QRegularExpression link(u"href=\"([^\"#]+)\""_s);
        QStringList linked;
        for (const QString &topic : topics) {
            QFile page(u":/help/"_s + topic + u".html"_s);
            QVERIFY(page.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(page.readAll());
            for (auto match = link.globalMatch(html); match.hasNext();) {
                // The target cron.html loses its last 5 characters and is looked up as the topic
                // cron. A link to anything but a help page, a web address for instance, fails
                // here.
                const QString target = match.next().captured(1);
                QVERIFY2(target.endsWith(u".html"_s) && topics.contains(target.chopped(5)),
                         qPrintable(topic + u" links to "_s + target));
                linked.append(target.chopped(5));
            }
        }
        // No page is out of reach.
        for (const QString &topic : topics)
            QVERIFY2(topic == u"index"_s || linked.contains(topic), qPrintable(topic));
    }

    // What a page must tell the user, and what it must no longer promise.
    void pageSays_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QString>("never");
        QTest::newRow("marking by click")
            << u"archivinhalt"_s << QStringList{u"Strg+Klick"_s, u"Umschalt+Klick"_s}
            << u"Kästchen"_s;
        // The texts are searched in the raw HTML, not in the displayed text. That is why the line
        // break in the last one counts: it has to match the break in the page's source.
        QTest::newRow("cron log with date and exit code")
            << u"cron"_s << QStringList{u"{ date; packwart --run"_s, u"$?"_s}
            << u"kann ihn\nper E-Mail melden"_s;
        QTest::newRow("restore without a window")
            << u"befehlszeile"_s << QStringList{u"--list"_s, u"--extract"_s, u"--password-file"_s}
            << QString();
    }
    void pageSays()
    {
        QFETCH(QString, topic);
        QFETCH(QStringList, says);
        QFETCH(QString, never);
        QFile page(u":/help/"_s + topic + u".html"_s);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        for (const QString &text : says)
            QVERIFY2(html.contains(text), qPrintable(text));
        // A string always contains the empty string, so a row without a forbidden text must skip
        // this check or it would fail.
        if (!never.isEmpty())
            QVERIFY2(!html.contains(never), qPrintable(never));
    }

    void followingALinkAndGoingBack()
    {
        QWidget owner;
        HelpWindow *window = HelpWindow::showTopic(&owner, u"index"_s);
        auto *browser = window->findChild<QTextBrowser *>(u"HelpBrowser"_s);
        // Emitting the browser's signal stands for a click on the link, without having to find its
        // place on the page.
        emit browser->anchorClicked(QUrl(u"cron.html"_s));
        QCOMPARE(window->currentTopic(), u"cron"_s);
        QPushButton *back = nullptr;
        // The button is found by its visible text, including the & of its shortcut, so a changed
        // label has to be changed here as well.
        for (QPushButton *button : window->findChildren<QPushButton *>())
            if (button->text() == u"&Zurück"_s)
                back = button;
        // Going from index to cron must have enabled the button; the null check comes first
        // because it is clicked next.
        QVERIFY(back && back->isEnabled());
        back->click();
        QCOMPARE(window->currentTopic(), u"index"_s);
    }

    void unknownTopicShowsContents()
    {
        QWidget owner;
        QCOMPARE(HelpWindow::showTopic(&owner, u"gibt-es-nicht"_s)->currentTopic(), u"index"_s);
    }

    void oneWindowForEveryCall()
    {
        QWidget owner;
        HelpWindow *first = HelpWindow::showTopic(&owner, u"cron"_s);
        // The second call returns the same window and changes its page, so repeated help calls do
        // not pile up windows.
        QCOMPARE(HelpWindow::showTopic(&owner, u"optionen"_s), first);
        QCOMPARE(first->currentTopic(), u"optionen"_s);
    }

    // Opened from a window near the screen's corner, the help still lies whole on the screen,
    // centred on its owner as far as the screen allows; Escape closes it.
    void opensOnTheScreenAndClosesOnEscape()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget owner;
        owner.resize(300, 200);
        // Half of the 300 x 200 owner hangs over the right and bottom edges. A help window simply
        // centred on it would leave the screen.
        owner.move(area.right() - 150, area.bottom() - 100);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        HelpWindow *window = HelpWindow::showTopic(&owner, u"index"_s);
        // frameGeometry includes the title bar and borders, which the window system adds once the
        // window is shown, so the wait comes before the check.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(window->x())
                                .arg(window->y())
                                .arg(window->width())
                                .arg(window->height())));
        // The key goes to the browser, not the window, because Escape must work while the user is
        // reading in it.
        QTest::keyClick(window->findChild<QTextBrowser *>(u"HelpBrowser"_s), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
    }

    void topicOfTheNearestWidget()
    {
        QWidget page;
        QWidget inner(&page);
        QWidget innermost(&inner);
        // No widget up the chain has a topic yet, so the search ends at the fallback index.
        QCOMPARE(HelpWindow::topicOf(&innermost), u"index"_s);
        HelpWindow::setTopic(&page, u"quellen"_s);
        QCOMPARE(HelpWindow::topicOf(&innermost), u"quellen"_s);
        // The search goes from the widget up through its parents and stops at the first topic:
        // inner now hides the one set on page for innermost, while page keeps its own.
        HelpWindow::setTopic(&inner, u"vorlagen"_s);
        QCOMPARE(HelpWindow::topicOf(&innermost), u"vorlagen"_s);
        QCOMPARE(HelpWindow::topicOf(&page), u"quellen"_s);
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
