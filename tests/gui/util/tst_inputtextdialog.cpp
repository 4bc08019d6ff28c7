/*
 * Drives a modal text prompt in two ways: through the real dialog, with key presses sent from a
 * hook that runs once it is shown, and through a handler that answers in its place. The prompt
 * call blocks until the dialog closes, so a test must install its hook or handler before calling
 * it. The checks inside the hook cover the state of the open dialog, and those after the call
 * cover the returned flag and the in-out value. Both hooks outlive the call and are cleared after
 * each test.
 */
#include "gui/util/DialogShowHook.h"
#include "gui/util/InputTextDialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Runs the check on the real dialog once it is shown; a failed check that leaves the dialog
// open closes it here, so that the test ends instead of waiting.
void onShow(std::function<void(QDialog *)> check)
{
    // A failed QCOMPARE or QVERIFY inside the check returns only from the check itself, so control
    // still reaches the visibility test below.
    setDialogShowHook([check](QDialog *dialog) {
        check(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

QPushButton *okButton(QDialog *dialog)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        // The label is compared in full, so a text with an accelerator mark such as "&OK" would
        // not match.
        if (button->text() == u"OK"_qs)
            return button;
    }
    return nullptr;
}

QLineEdit *edit(QDialog *dialog)
{
    // The search goes by type alone and takes the first hit, which is enough while the dialog has
    // a single line edit.
    return dialog->findChild<QLineEdit *>();
}

} // namespace

class TestInputTextDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, even a failed one. The lambdas
    // refer to local variables of the test, so they must not stay installed once it has returned.
    void cleanup()
    {
        setDialogShowHook({});
        setInputTextHandler({});
    }

    void okEnabledOnlyWithText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << u"   "_qs << false;
        QTest::newRow("text") << u"Neuer Ordner"_qs << true;
    }
    void okEnabledOnlyWithText()
    {
        QFETCH(QString, value);
        QFETCH(bool, enabled);
        onShow([&](QDialog *shown) {
            QCOMPARE(okButton(shown)->isEnabled(), enabled);
            QCOMPARE(edit(shown)->selectedText(), value); // all text selected
            // With "Neuer Ordner" Enter closes the dialog and the call returns true. With an empty
            // or blank value the dialog stays open, the hook helper rejects it, and the call
            // returns false.
            QTest::keyClick(edit(shown), Qt::Key_Return);
            QCOMPARE(shown->isVisible(), !enabled); // Enter does nothing while OK is disabled
        });
        QString result = value;
        QCOMPARE(InputTextDialog(u"Ordner"_qs, u"Name:"_qs, result, 0, 0), enabled);
        QCOMPARE(result, value);
    }

    void okFollowsTyping()
    {
        QString value;
        onShow([](QDialog *shown) {
            QLineEdit *line = edit(shown);
            QVERIFY(!okButton(shown)->isEnabled());
            QTest::keyClicks(line, u" "_qs);
            QVERIFY(!okButton(shown)->isEnabled());
            QTest::keyClicks(line, u"a"_qs);
            QVERIFY(okButton(shown)->isEnabled());
            // Backspace removes the "a" and leaves the single blank, so OK must be disabled again.
            // Typing "neu " after it gives " neu ", which Enter accepts with both blanks.
            QTest::keyClick(line, Qt::Key_Backspace);
            QVERIFY(!okButton(shown)->isEnabled());
            QTest::keyClicks(line, u"neu "_qs);
            QTest::keyClick(line, Qt::Key_Return);
        });
        QVERIFY(InputTextDialog(u"Ordner"_qs, u"Name:"_qs, value, 0, 0));
        QCOMPARE(value, u" neu "_qs); // not trimmed
    }

    void cancelKeepsValue()
    {
        QString value = u"alt"_qs;
        onShow([](QDialog *shown) {
            // The preset text is selected when the dialog opens, so these keys replace "alt".
            // Escape must then drop the edit and leave the caller's string as it was.
            QTest::keyClicks(edit(shown), u"neu"_qs);
            QTest::keyClick(edit(shown), Qt::Key_Escape);
        });
        QVERIFY(!InputTextDialog(u"Ordner"_qs, u"Name:"_qs, value, 0, 0));
        QCOMPARE(value, u"alt"_qs);
    }

    void maxLengthAndWidth()
    {
        QString value;
        onShow([](QDialog *shown) {
            QTest::keyClicks(edit(shown), u"abcdefgh"_qs);
            // Eight keys are sent but the limit passed below is 5, so "fgh" is refused while
            // typing and not cut off later.
            QCOMPARE(edit(shown)->text(), u"abcde"_qs);
            QVERIFY(shown->width() >= 400);
            QCOMPARE(shown->windowTitle(), u"Neuer Ordner"_qs);
            QTest::keyClick(edit(shown), Qt::Key_Return);
        });
        QVERIFY(InputTextDialog(u"Neuer Ordner"_qs, u"Name:"_qs, value, 5, 400));
        QCOMPARE(value, u"abcde"_qs);
    }

    void handlerAnswers_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("value");
        QTest::newRow("ok") << true << u" Daten "_qs << true << u" Daten "_qs;
        QTest::newRow("cancel") << false << u"Daten"_qs << false << u"alt"_qs;
        // The handler's answer is held to the dialog's rule that blanks alone are no input, so the
        // call reports false and the value keeps "alt" although the handler returned true.
        QTest::newRow("blank counts as cancel") << true << u"  "_qs << false << u"alt"_qs;
        QTest::newRow("cut to maximum") << true << u"123456789"_qs << true << u"12345678"_qs;
    }
    void handlerAnswers()
    {
        QFETCH(bool, ok);
        QFETCH(QString, answer);
        QFETCH(bool, expected);
        QFETCH(QString, value);
        InputTextRequest seen;
        setInputTextHandler([&](InputTextRequest &request) {
            // The request is copied before its value is overwritten, so the checks below see the
            // preset "alt" and not the answer.
            seen = request;
            request.value = answer;
            return ok;
        });
        QString result = u"alt"_qs;
        // The limit of 8 applies to handler answers too: "123456789" comes back as "12345678".
        // Blanks around other text stay, as in " Daten ".
        QCOMPARE(InputTextDialog(u"Titel"_qs, u"Frage"_qs, result, 8, 0), expected);
        QCOMPARE(result, value);
        QCOMPARE(seen.caption, u"Titel"_qs);
        QCOMPARE(seen.prompt, u"Frage"_qs);
        QCOMPARE(seen.value, u"alt"_qs);
        QCOMPARE(seen.maxLength, 8);
    }
};

QTEST_MAIN(TestInputTextDialog)
#include "tst_inputtextdialog.moc"
