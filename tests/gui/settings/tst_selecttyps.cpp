/*
 * Drives the file type dialog against a real folder and reads its widgets by object name. A test
 * hands run() a step, which the dialog show hook runs while Execute is waiting and after the first
 * load has ended. The step compares the type rows and the result text, then closes the dialog or
 * leaves that to run(). The wildcards and the subfolder switch go in by reference, so a test can
 * check afterwards what came back.
 */
#include "common/NamedChild.h"
#include "common/TestFiles.h"
#include "gui/settings/TDlgSelectTyps.h"
#include "gui/util/DialogShowHook.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// A folder with a.txt, b.txt, c.pdf and a subfolder holding d.png.
struct SurveyFixture
{
    // Declared before the dialog and so destroyed after it: the folder is there for as long as the
    // dialog may read it.
    QTemporaryDir dir;
    TDlgSelectTyps dialog;
    SurveyFixture()
    {
        for (const QString &name : {u"a.txt"_s, u"b.txt"_s, u"c.pdf"_s, u"Alt/d.png"_s})
            TestFiles::writeFile(dir.filePath(name), QByteArray(100, 'x'));
    }
    // Runs the step once the first load has ended, then Execute's result.
    bool run(QString &wildcards, bool &subfolders, std::function<void(QDialog *)> step)
    {
        setDialogShowHook([this, step](QDialog *shown) {
            QSignalSpy loaded(&dialog, &TDlgSelectTyps::loadFinished);
            // The spy is connected before the state is asked, so the end of the load can't be
            // missed. With no scan running, the wait would just time out.
            if (dialog.isScanning())
                QVERIFY(loaded.wait());
            step(shown);
            // A failed check returns from the step only and leaves the dialog open. reject()
            // during a scan cancels the scan and not the dialog, so a dialog still visible is
            // rejected once more.
            if (dialog.isScanning())
                dialog.reject();
            if (shown->isVisible())
                shown->reject();
        });
        QString folder = dir.path();
        const bool accepted = dialog.Execute(folder, wildcards, false, subfolders);
        // The hook captures this, so it must not outlive the fixture.
        setDialogShowHook({});
        return accepted;
    }
    // Writes each type as pattern, file count (column 2) and check mark: two text files with the
    // box checked give "*.txt 2 x".
    QString rows() const
    {
        QStringList texts;
        const QAbstractItemModel *model = namedChild<QTreeView>(dialog, "LVSuffix")->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            texts.append(model->index(row, 0).data().toString() + u' ' +
                         model->index(row, 2).data().toString() + u' ' +
                         (model->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked
                              ? u"x"_s
                              : u"-"_s));
        }
        return texts.join(u", ");
    }
    QString result() const
    {
        return namedChild<QPlainTextEdit>(dialog, "TBSuffixes")->toPlainText();
    }
    QPushButton *ok() const
    {
        return namedChild<QDialogButtonBox>(dialog, "Buttons")->button(QDialogButtonBox::Ok);
    }
};

} // namespace

class TestSelectTyps : public QObject
{
    Q_OBJECT

private slots:
    // Incoming wildcards and found types become one list. *.TXT matches the two .txt files
    // regardless of case, *.doc stays checked with count 0, and *.pdf is found but unchecked.
    // BtnAlle then checks the types that have files, which drops *.doc.
    void mergeAndAllPresentTypes()
    {
        SurveyFixture f;
        QAbstractItemModelTester tester(namedChild<QTreeView>(f.dialog, "LVSuffix")->model());
        QString wildcards = u"*.TXT *.doc"_s;
        bool subfolders = false;
        QVERIFY(f.run(wildcards, subfolders, [&](QDialog *shown) {
            QCOMPARE(f.rows(), u"*.doc 0 x, *.pdf 1 -, *.txt 2 x"_s);
            QCOMPARE(f.result(), u"*.doc *.txt"_s);
            namedChild<QPushButton>(f.dialog, "BtnAlle")->click();
            QCOMPARE(f.result(), u"*.pdf *.txt"_s);
            shown->accept();
        }));
        QCOMPARE(wildcards, u"*.pdf *.txt"_s);
    }

    void uncheckingAllDisablesOk()
    {
        SurveyFixture f;
        QString wildcards = u"*.txt"_s;
        bool subfolders = false;
        QVERIFY(!f.run(wildcards, subfolders, [&](QDialog *) {
            QVERIFY(f.ok()->isEnabled());
            auto *model = namedChild<QTreeView>(f.dialog, "LVSuffix")->model();
            // The rows are *.pdf and *.txt, so row 1 is the only checked one. The step leaves the
            // dialog open, run() rejects it, and the wildcards must stay untouched.
            QVERIFY(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
            QVERIFY(!f.ok()->isEnabled());
        }));
        QCOMPARE(wildcards, u"*.txt"_s);
    }

    // Switching the subfolders on loads anew from the incoming wildcards, replacing checks.
    void subfolderSwitchRestoresIncomingChecks()
    {
        SurveyFixture f;
        QString wildcards = u"*.txt"_s;
        bool subfolders = false;
        QVERIFY(f.run(wildcards, subfolders, [&](QDialog *shown) {
            namedChild<QPushButton>(f.dialog, "BtnAlle")->click();
            // Created after the first load, so its first signal belongs to the reload. The
            // argument true means that the load ran to its end.
            QSignalSpy loaded(&f.dialog, &TDlgSelectTyps::loadFinished);
            namedChild<QCheckBox>(f.dialog, "CBSubDirs")->click();
            QVERIFY(loaded.wait());
            QCOMPARE(loaded.first().first().toBool(), true);
            QCOMPARE(f.rows(), u"*.pdf 1 -, *.png 1 -, *.txt 2 x"_s);
            shown->accept();
        }));
        QVERIFY(subfolders);
    }

    // The files of a type are listed in the background; choosing another type before the list
    // is there shows only the files of the type chosen last.
    void filesListShowsTheTypeChosenLast()
    {
        SurveyFixture f;
        QString wildcards = u"*.txt"_s;
        bool subfolders = true;
        QVERIFY(f.run(wildcards, subfolders, [&](QDialog *shown) {
            auto *types = namedChild<QTreeView>(f.dialog, "LVSuffix");
            const QAbstractItemModel *files = namedChild<QTreeView>(f.dialog, "LVDateien")->model();
            QCOMPARE(f.rows(), u"*.pdf 1 -, *.png 1 -, *.txt 2 x"_s);
            QSignalSpy listed(&f.dialog, &TDlgSelectTyps::filesListed);
            // Row 2 is *.txt and row 1 is *.png. Both are chosen without returning to the event
            // loop, and a single filesListed must follow, for d.png.
            types->setCurrentIndex(types->model()->index(2, 0));
            types->setCurrentIndex(types->model()->index(1, 0));
            QVERIFY(listed.wait());
            QCOMPARE(listed.count(), 1);
            QCOMPARE(files->rowCount(), 1);
            QCOMPARE(files->index(0, 0).data().toString(), u"d.png  [../Alt]"_s);
            shown->accept();
        }));
    }

    // "Abbrechen" during a scan stops it: the lists and the switch stay as they were, and the
    // dialog stays open.
    void cancelledScanKeepsPreviousState()
    {
        SurveyFixture f;
        QString wildcards = u"*.txt"_s;
        bool subfolders = false;
        QVERIFY(f.run(wildcards, subfolders, [&](QDialog *shown) {
            const QString before = f.rows();
            QSignalSpy loaded(&f.dialog, &TDlgSelectTyps::loadFinished);
            auto *switchBox = namedChild<QCheckBox>(f.dialog, "CBSubDirs");
            switchBox->click();
            QVERIFY(f.dialog.isScanning());
            // loadFinished still comes after a cancel, with false. Only then are the switch and
            // the rows compared, since the scan ends in the background.
            f.dialog.reject();
            QVERIFY(loaded.wait());
            QCOMPARE(loaded.first().first().toBool(), false);
            QVERIFY(shown->isVisible());
            QVERIFY(!switchBox->isChecked());
            QCOMPARE(f.rows(), before);
            shown->accept();
        }));
        QCOMPARE(wildcards, u"*.txt"_s);
    }
};

QTEST_MAIN(TestSelectTyps)
#include "tst_selecttyps.moc"
