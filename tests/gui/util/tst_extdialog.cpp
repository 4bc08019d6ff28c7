/*
 * Checks the message dialog both as a real window and through its message handler. onShow() arms a
 * check that runs while Execute waits; the check reads captions, text, flags or position and then
 * answers by key or click. The test compares what Execute returns, which is the number of the
 * button. With a message handler installed, the handler answers in place of the window. Both hooks
 * are global, so they are cleared after each test, and a test that goes back to the window has to
 * remove the handler itself.
 */
#include "gui/util/DialogShowHook.h"
#include "gui/util/TExtDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

// Lets the button set travel through QMetaType, as the test data columns and QFETCH need.
Q_DECLARE_METATYPE(MsgDlgButtons)

using Btn = MsgDlgBtn;

namespace {

// Runs the check on the real dialog once it is shown. The check is expected to close it; should a
// failed check leave it open, it is closed here so that the test ends instead of waiting.
void onShow(std::function<void(QDialog *)> check)
{
    // The hook keeps its own copy of the check, so a temporary lambda may be passed. Variables the
    // check captures by reference must live until Execute has returned. The value -1 belongs to no
    // button in these tests.
    setDialogShowHook([check](QDialog *dialog) {
        check(dialog);
        if (dialog->isVisible())
            dialog->done(-1);
    });
}

// The buttons from left to right.
QList<QPushButton *> buttonsOf(QDialog *dialog)
{
    QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    // findChildren goes by the object tree and not by the layout. The buttons may also sit in a
    // nested widget, so their places are compared in dialog coordinates, which are valid once the
    // dialog is laid out.
    std::sort(buttons.begin(), buttons.end(), [dialog](QPushButton *a, QPushButton *b) {
        return a->mapTo(dialog, QPoint()).x() < b->mapTo(dialog, QPoint()).x();
    });
    return buttons;
}

QStringList captionsOf(QDialog *dialog)
{
    // The "&" stays in the captions, so the tables check the access keys too: "A&lle" answers to
    // L.
    QStringList captions;
    for (QPushButton *button : buttonsOf(dialog))
        captions << button->text();
    return captions;
}

void pressKey(QDialog *dialog, Qt::Key key)
{
    // The key goes where a user's key would go. What the focused widget doesn't use, such as
    // Escape on a button, is passed on to the dialog.
    QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

QLabel *textLabel(QDialog *dialog)
{
    return dialog->findChild<QLabel *>(QStringLiteral("messageText"));
}

// The label's text as drawn, with the characters drawn underlined.
struct Shown
{
    QString plain;
    QString underlined;
};

// The label holds HTML, so it is parsed again and walked fragment by fragment, since underlining
// is a property of fragments. For "&Datei" with access keys on, the underlined part is "D".
Shown shownText(QDialog *dialog)
{
    QTextDocument document;
    document.setHtml(textLabel(dialog)->text());
    Shown shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontUnderline())
                shown.underlined += it.fragment().text();
        }
    }
    // A line break inside a paragraph may be held as a separator character; as a newline it
    // matches the expected texts.
    shown.plain = document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
    return shown;
}

} // namespace

class TestExtDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TExtDialog::setProgramSound(false); }
    // Runs after every data row, failed ones included. The hooks hold references to variables of
    // the test that has just ended, so a later dialog must not call them.
    void cleanup()
    {
        setDialogShowHook({});
        TExtDialog::setMessageHandler({});
    }

    // The order in which a set is put together doesn't matter; the row with every button gives the
    // fixed order from left to right. Captions and results belong together by position. Cancel and
    // Abort share the caption "&Abbrechen", so only the results 2 and 3 tell them apart.
    void buttonOrder_data()
    {
        QTest::addColumn<MsgDlgButtons>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("results");
        QTest::newRow("empty set is OK")
            << MsgDlgButtons() << QStringList{u"OK"_qs} << QList<int>{1};
        QTest::newRow("cancel, no, yes")
            << (Btn::mbCancel | Btn::mbNo | Btn::mbYes)
            << QStringList{u"&Ja"_qs, u"&Nein"_qs, u"&Abbrechen"_qs} << QList<int>{6, 7, 2};
        QTest::newRow("all, ok") << (Btn::mbAll | Btn::mbOK) << QStringList{u"OK"_qs, u"A&lle"_qs}
                                 << QList<int>{1, 8};
        QTest::newRow("ignore, retry, abort")
            << (Btn::mbIgnore | Btn::mbRetry | Btn::mbAbort)
            << QStringList{u"&Abbrechen"_qs, u"&Wiederholen"_qs, u"&Ignorieren"_qs}
            << QList<int>{3, 4, 5};
        QTest::newRow("every button")
            << (Btn::mbAll | Btn::mbIgnore | Btn::mbRetry | Btn::mbAbort | Btn::mbCancel |
                Btn::mbOK | Btn::mbNo | Btn::mbYes)
            << QStringList{u"&Ja"_qs,         u"&Nein"_qs,      u"OK"_qs,
                           u"&Abbrechen"_qs,  u"&Abbrechen"_qs, u"&Wiederholen"_qs,
                           u"&Ignorieren"_qs, u"A&lle"_qs}
            << QList<int>{6, 7, 1, 2, 3, 4, 5, 8};
    }
    void buttonOrder()
    {
        QFETCH(MsgDlgButtons, buttons);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, results);
        // Each button in turn is clicked on the real dialog and must answer its own result.
        for (int i = 0; i < captions.size(); ++i) {
            // A new dialog for each button, since a click ends it. The row with every button
            // therefore runs eight times.
            TExtDialog dialog;
            dialog.BtnSystem = buttons;
            onShow([&](QDialog *shown) {
                QCOMPARE(captionsOf(shown), captions);
                QTest::mouseClick(buttonsOf(shown).at(i), Qt::LeftButton);
            });
            QCOMPARE(dialog.Execute(), results.at(i));
        }
    }

    // The default counts from 1 in the order shown and is brought into range. With Yes and No, 0
    // and -3 become 1 and answer 6, while 5 becomes 2 and answers 7.
    void enterAnswersDefault_data()
    {
        QTest::addColumn<MsgDlgButtons>("buttons");
        QTest::addColumn<int>("btnDefault");
        QTest::addColumn<int>("expected");
        const MsgDlgButtons yesNo = Btn::mbYes | Btn::mbNo;
        QTest::newRow("first") << yesNo << 1 << 6;
        QTest::newRow("second") << yesNo << 2 << 7;
        QTest::newRow("zero becomes first") << yesNo << 0 << 6;
        QTest::newRow("negative becomes first") << yesNo << -3 << 6;
        QTest::newRow("too large becomes last") << yesNo << 5 << 7;
        QTest::newRow("cancel as default") << (yesNo | Btn::mbCancel) << 3 << 2;
    }
    void enterAnswersDefault()
    {
        QFETCH(MsgDlgButtons, buttons);
        QFETCH(int, btnDefault);
        QFETCH(int, expected);
        TExtDialog dialog;
        dialog.BtnSystem = buttons;
        dialog.BtnDefault = btnDefault;
        onShow([](QDialog *shown) {
            const QList<QPushButton *> pushButtons = buttonsOf(shown);
            // Exactly one default button is allowed and it must have the focus. In a dialog, a
            // focused button can take Enter away from the default one, so the two must not differ.
            const auto defaults = std::count_if(pushButtons.cbegin(), pushButtons.cend(),
                                                [](QPushButton *b) { return b->isDefault(); });
            QCOMPARE(defaults, 1);
            auto *focused = qobject_cast<QPushButton *>(shown->focusWidget());
            QVERIFY(focused);
            QVERIFY(focused->isDefault());
            pressKey(shown, Qt::Key_Return);
        });
        QCOMPARE(dialog.Execute(), expected);
    }

    // Escape answers Cancel where there is one, otherwise No, and a lone OK answers 1. Abort,
    // Retry and Ignore offer no such answer, so the dialog has to stay open.
    void escape_data()
    {
        QTest::addColumn<MsgDlgButtons>("buttons");
        QTest::addColumn<int>("expected"); // 0: Escape leaves the dialog open
        QTest::newRow("yes, no, cancel") << (Btn::mbYes | Btn::mbNo | Btn::mbCancel) << 2;
        QTest::newRow("yes, no") << (Btn::mbYes | Btn::mbNo) << 7;
        QTest::newRow("ok") << MsgDlgButtons(Btn::mbOK) << 1;
        QTest::newRow("ok, cancel") << (Btn::mbOK | Btn::mbCancel) << 2;
        QTest::newRow("abort, retry, ignore") << (Btn::mbAbort | Btn::mbRetry | Btn::mbIgnore) << 0;
    }
    void escape()
    {
        QFETCH(MsgDlgButtons, buttons);
        QFETCH(int, expected);
        TExtDialog dialog;
        dialog.BtnSystem = buttons;
        // Makes Yes the default, so the expected 7 for Yes and No shows that Escape does not
        // simply answer the default button.
        dialog.BtnDefault = 1;
        bool leftOpen = false;
        onShow([&](QDialog *shown) {
            // Only a dialog that Escape can answer offers a close button.
            QCOMPARE(bool(shown->windowFlags() & Qt::WindowCloseButtonHint), expected != 0);
            pressKey(shown, Qt::Key_Escape);
            leftOpen = shown->isVisible();
            if (leftOpen) {
                shown->close(); // closing the window is refused as well
                QVERIFY(shown->isVisible());
                // The dialog must be ended somehow. The second button from the left is Retry,
                // hence the result 4 below.
                QTest::mouseClick(buttonsOf(shown).at(1), Qt::LeftButton);
            }
        });
        const int result = dialog.Execute();
        if (expected == 0) {
            QVERIFY(leftOpen);
            QCOMPARE(result, 4); // the button clicked afterwards
        } else {
            QVERIFY(!leftOpen);
            QCOMPARE(result, expected);
        }
    }

    void windowLook()
    {
        TExtDialog dialog;
        dialog.DialogType = TMsgDlgType::mtError;
        dialog.Info = QStringList{u"Text"_qs};
        onShow([](QDialog *shown) {
            const Qt::WindowFlags flags = shown->windowFlags();
            QVERIFY(flags & Qt::WindowStaysOnTopHint);
            QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
            QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
            QCOMPARE(shown->windowTitle(), u"Fehler!"_qs);
            QVERIFY(shown->findChild<QLabel *>(u"messageIcon"_qs));
            QVERIFY(shown->isModal());
            pressKey(shown, Qt::Key_Return);
        });
        QCOMPARE(dialog.Execute(), 1);

        // The same object is used again, so the icon and the title of the first call must not show
        // up in the second.
        dialog.DialogType = TMsgDlgType::mtCustom;
        dialog.Title = u"Eigener Titel"_qs;
        onShow([](QDialog *shown) {
            QCOMPARE(shown->windowTitle(), u"Eigener Titel"_qs);
            QVERIFY(!shown->findChild<QLabel *>(u"messageIcon"_qs));
            pressKey(shown, Qt::Key_Return);
        });
        QCOMPARE(dialog.Execute(), 1);
    }

    // No title is set, so the one chosen by type reaches the handler. Note that mtCustom gives
    // "Information:" while mtInformation gives "Hinweis:".
    void defaultTitle_data()
    {
        QTest::addColumn<TMsgDlgType>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("warning") << TMsgDlgType::mtWarning << u"Warnung!"_qs;
        QTest::newRow("error") << TMsgDlgType::mtError << u"Fehler!"_qs;
        QTest::newRow("information") << TMsgDlgType::mtInformation << u"Hinweis:"_qs;
        QTest::newRow("confirmation") << TMsgDlgType::mtConfirmation << u"Bestätigung:"_qs;
        QTest::newRow("custom") << TMsgDlgType::mtCustom << u"Information:"_qs;
    }
    void defaultTitle()
    {
        QFETCH(TMsgDlgType, type);
        QFETCH(QString, title);
        TExtDialog dialog;
        dialog.DialogType = type;
        QString seen;
        TExtDialog::setMessageHandler([&](TExtDialog::Message &message) {
            seen = message.title;
            // The result is not looked at here; only the title matters.
            return 0;
        });
        dialog.Execute();
        QCOMPARE(seen, title);
    }

    void checkBoxRoundTrip()
    {
        TExtDialog dialog;
        dialog.BtnSystem = Btn::mbYes | Btn::mbNo;
        dialog.CheckBoxCaption = u"Archiv ebenfalls löschen."_qs;
        dialog.CheckBoxChecked = true;
        onShow([](QDialog *shown) {
            auto *checkBox = shown->findChild<QCheckBox *>();
            QVERIFY(checkBox);
            QCOMPARE(checkBox->text(), u"Archiv ebenfalls löschen."_qs);
            QVERIFY(checkBox->isChecked());
            // Under the text.
            QVERIFY(checkBox->mapTo(shown, QPoint()).y() >
                    textLabel(shown)->mapTo(shown, QPoint()).y());
            QTest::mouseClick(checkBox, Qt::LeftButton);
            pressKey(shown, Qt::Key_Escape);
        });
        QCOMPARE(dialog.Execute(), 7);
        // The state of the box is handed back whatever the answer was, even after Escape, which
        // counts as No here.
        QCOMPARE(dialog.CheckBoxChecked, false);

        onShow([](QDialog *shown) {
            auto *checkBox = shown->findChild<QCheckBox *>();
            QVERIFY(checkBox);
            QVERIFY(!checkBox->isChecked()); // the last state is kept between calls
            QTest::mouseClick(checkBox, Qt::LeftButton);
            pressKey(shown, Qt::Key_Return);
        });
        QCOMPARE(dialog.Execute(), 6);
        QCOMPARE(dialog.CheckBoxChecked, true);
    }

    void checkBoxByHandler()
    {
        TExtDialog dialog;
        dialog.CheckBoxCaption = u"Auch löschen"_qs;
        TExtDialog::setMessageHandler([](TExtDialog::Message &message) {
            // The message comes by reference, so the handler can change the box as a user would.
            // The dialog starts unchecked and must come back checked.
            message.checkBoxChecked = !message.checkBoxChecked;
            return TExtDialog::mrOk;
        });
        dialog.Execute();
        QCOMPARE(dialog.CheckBoxChecked, true);

        // Without a caption there is no check box, and its state is left alone.
        TExtDialog plain;
        onShow([](QDialog *shown) {
            QVERIFY(!shown->findChild<QCheckBox *>());
            pressKey(shown, Qt::Key_Return);
        });
        // With the handler still in place, the window and the check armed above would not be
        // reached.
        TExtDialog::setMessageHandler({});
        plain.Execute();
        QCOMPARE(plain.CheckBoxChecked, false);
    }

    // A handler may answer only with a button that is shown. For Yes and No, 7 is taken as it is,
    // while 2 (Cancel) and 99 are replaced by the default button's result, 6.
    void handlerAnswerMustBeShown_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("expected");
        QTest::newRow("shown button") << 7 << 7;
        QTest::newRow("button not shown") << 2 << 6;
        QTest::newRow("nonsense") << 99 << 6;
    }
    void handlerAnswerMustBeShown()
    {
        QFETCH(int, answer);
        QFETCH(int, expected);
        TExtDialog dialog;
        dialog.BtnSystem = Btn::mbYes | Btn::mbNo;
        TExtDialog::Message seen;
        TExtDialog::setMessageHandler([&](TExtDialog::Message &message) {
            // Copied, because the reference is good only during the call.
            seen = message;
            return answer;
        });
        QCOMPARE(dialog.Execute(), expected);
        QCOMPARE(seen.buttons.size(), 2);
        // The handler gets the default as an index from 0, while BtnDefault counts from 1.
        QCOMPARE(seen.defaultButton, 0);
        QCOMPARE(seen.escapeResult, 7);
    }

    // Each "%s" takes one argument, in order and across the lines of Info, which are joined by a
    // newline. Inserted text is not searched again: the "%s" inside the first argument stays, and
    // "/x/%s" goes to the second placeholder of the pattern. Execute without arguments leaves "%s"
    // alone.
    void placeholders_data()
    {
        QTest::addColumn<bool>("formatted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ExecuteFmt")
            << true << u"Die Datei \"%s %1 50%% a&b\"\nin /x/%s wirklich?"_qs;
        QTest::newRow("Execute") << false << u"Die Datei \"%s\"\nin %s wirklich?"_qs;
    }
    void placeholders()
    {
        QFETCH(bool, formatted);
        QFETCH(QString, expected);
        TExtDialog dialog;
        dialog.Info = QStringList{u"Die Datei \"%s\""_qs, u"in %s wirklich?"_qs};
        const QStringList args{u"%s %1 50%% a&b"_qs, u"/x/%s"_qs};
        // Called twice, once for the window and once for the handler, which must get the same
        // text.
        auto execute = [&] { return formatted ? dialog.ExecuteFmt(args) : dialog.Execute(); };

        onShow([&](QDialog *shown) {
            const Shown text = shownText(shown);
            QCOMPARE(text.plain, expected);
            QCOMPARE(text.underlined, QString()); // the "&" of an argument marks nothing
            pressKey(shown, Qt::Key_Return);
        });
        QCOMPARE(execute(), 1);

        QString handlerText;
        TExtDialog::setMessageHandler([&](TExtDialog::Message &message) {
            handlerText = message.text;
            return 1;
        });
        execute();
        QCOMPARE(handlerText, expected);
    }

    // When on, "&Datei" loses its mark and underlines D, and "&&" becomes one "&". When off, the
    // text appears as written. The argument "A&B" is shown unchanged in both cases.
    void accelCharRendering_data()
    {
        QTest::addColumn<bool>("showAccelChar");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("underlined");
        QTest::newRow("on") << true << u"Datei & Ordner: A&B"_qs << u"D"_qs;
        QTest::newRow("off") << false << u"&Datei && Ordner: A&B"_qs << QString();
    }
    void accelCharRendering()
    {
        QFETCH(bool, showAccelChar);
        QFETCH(QString, plain);
        QFETCH(QString, underlined);
        TExtDialog dialog;
        dialog.ShowAccelChar = showAccelChar;
        dialog.Info = QStringList{u"&Datei && Ordner: %s"_qs};
        onShow([&](QDialog *shown) {
            const Shown text = shownText(shown);
            QCOMPARE(text.plain, plain);
            QCOMPARE(text.underlined, underlined);
            pressKey(shown, Qt::Key_Return);
        });
        dialog.ExecuteFmt({u"A&B"_qs});
    }

    void longTextWrapsWithinHalfScreen()
    {
        const int halfScreen = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
        TExtDialog dialog;
        dialog.Info = QStringList{QString(u"Wort "_qs).repeated(200)};
        onShow([&](QDialog *shown) {
            QLabel *label = textLabel(shown);
            QVERIFY(label->width() <= halfScreen);
            // Being at least as high as the wrapped text needs means that no line is cut off. The
            // next check makes sure that the text did wrap.
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
            QVERIFY(label->height() > 5 * label->fontMetrics().height());
            pressKey(shown, Qt::Key_Return);
        });
        dialog.Execute();

        // A single word wider than half the screen widens the text instead of being cut.
        const int xWidth = QFontMetrics(QApplication::font()).horizontalAdvance(QLatin1Char('x'));
        // About one and a half times the permitted width. With half a screen of 960 and an "x" of
        // 8 pixels this is 1440 / 8 = 180 letters.
        const QString word = QString(u"x"_qs).repeated(halfScreen * 3 / 2 / xWidth);
        dialog.Info = QStringList{word};
        onShow([&](QDialog *shown) {
            QLabel *label = textLabel(shown);
            QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(word));
            pressKey(shown, Qt::Key_Return);
        });
        dialog.Execute();
    }

    void bevelLineUnderText()
    {
        TExtDialog dialog;
        dialog.Info = QStringList{u"Zeile"_qs};
        dialog.useMessageLook();
        onShow([](QDialog *shown) {
            QLabel *label = textLabel(shown);
            QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            const QList<QFrame *> frames = shown->findChildren<QFrame *>();
            // QLabel is a QFrame as well, so the line is picked out by its shape.
            const auto line = std::find_if(frames.cbegin(), frames.cend(), [](QFrame *frame) {
                return frame->frameShape() == QFrame::HLine;
            });
            QVERIFY(line != frames.cend());
            QVERIFY((*line)->mapTo(shown, QPoint()).y() >=
                    label->mapTo(shown, QPoint(0, label->height())).y());
            pressKey(shown, Qt::Key_Return);
        });
        dialog.Execute();
    }

    // The main window is both application window and owner, so the last two rows expect the same
    // place.
    void position_data()
    {
        QTest::addColumn<TDlgPos>("position");
        QTest::addColumn<bool>("onMainWindow");
        QTest::newRow("screen") << TDlgPos::poScreenCenter << false;
        QTest::newRow("application") << TDlgPos::poAppCenter << true;
        QTest::newRow("owner") << TDlgPos::poParentCenter << true;
    }
    void position()
    {
        QFETCH(TDlgPos, position);
        QFETCH(bool, onMainWindow);
        QMainWindow mainWindow;
        // Small and near the upper left corner, so centring on it and centring on the screen give
        // clearly different places.
        mainWindow.setGeometry(40, 60, 300, 200);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        TExtDialog dialog(&mainWindow);
        dialog.Position = position;
        onShow([&](QDialog *shown) {
            const QRect bounds = onMainWindow
                                     ? mainWindow.frameGeometry()
                                     : QGuiApplication::primaryScreen()->availableGeometry();
            const QRect outer = shown->frameGeometry();
            // Frames are compared, title bar included, with whole-number division. A dialog larger
            // than its bounds sticks out on both sides: 400 wide on bounds starting at 40 and 300
            // wide, it belongs at 40 + (300 - 400) / 2 = -10.
            QCOMPARE(outer.topLeft(),
                     QPoint(bounds.left() + (bounds.width() - outer.width()) / 2,
                            bounds.top() + (bounds.height() - outer.height()) / 2));
            pressKey(shown, Qt::Key_Return);
        });
        dialog.Execute();
    }
};

QTEST_MAIN(TestExtDialog)
#include "tst_extdialog.moc"
