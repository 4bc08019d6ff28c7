// Lists that show paths: a cut cell keeps both ends and shows its whole text as a tool tip;
// one column takes the spare width while every column stays resizable by the user.
#include "gui/controls/CutTextDelegate.h"
#include "gui/controls/SpareWidthColumn.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>

namespace {

const QString LongPath = QStringLiteral("/usr/share/doc/libqt6widgets6/changelog.Debian.gz");

struct ListFixture
{
    QStandardItemModel model{1, 3};
    QTableView view;
    ListFixture()
    {
        model.setItem(0, 0, new QStandardItem(LongPath));
        model.setItem(0, 1, new QStandardItem(QStringLiteral("a.zip")));
        model.setItem(0, 2, new QStandardItem(QStringLiteral("hinzugefügt")));
        view.setModel(&model);
        view.setItemDelegate(new CutTextDelegate(&view));
        view.horizontalHeader()->setMinimumSectionSize(20);
        view.resize(640, 200);
    }
    // Asks for the tool tip of a cell as the mouse resting on it would.
    QString toolTipOf(int column)
    {
        QToolTip::hideText();
        const QRect cell = view.visualRect(model.index(0, column));
        QHelpEvent event(QEvent::ToolTip, cell.center(),
                         view.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

} // namespace

class TestListColumns : public QObject
{
    Q_OBJECT

private slots:
    void toolTipOnlyOnCutCells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("tip");
        QTest::newRow("long path cut") << 0 << 120 << LongPath;
        QTest::newRow("long path whole") << 0 << 600 << QString();
        QTest::newRow("short name") << 1 << 120 << QString();
        QTest::newRow("short name cut") << 1 << 22 << QStringLiteral("a.zip");
    }
    void toolTipOnlyOnCutCells()
    {
        QFETCH(int, column);
        QFETCH(int, width);
        QFETCH(QString, tip);
        ListFixture list;
        list.view.horizontalHeader()->resizeSection(column, width);
        list.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        QCOMPARE(list.toolTipOf(column), tip);
    }

    // The middle goes, so the file name stays readable, whatever the view itself would do.
    void cutInTheMiddle()
    {
        struct Probe : CutTextDelegate
        {
            using CutTextDelegate::initStyleOption;
        } probe;
        ListFixture list;
        list.view.setTextElideMode(Qt::ElideRight);
        QStyleOptionViewItem option;
        option.initFrom(&list.view);
        option.textElideMode = Qt::ElideRight;
        probe.initStyleOption(&option, list.model.index(0, 0));
        QCOMPARE(option.textElideMode, Qt::ElideMiddle);
        QCOMPARE(option.text, LongPath);
    }

    void spareWidthGoesToOneColumn()
    {
        ListFixture list;
        QHeaderView *header = list.view.horizontalHeader();
        auto *spare = new SpareWidthColumn(&list.view, header, 0);
        header->resizeSection(1, 100);
        header->resizeSection(2, 90);
        list.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        const int viewport = list.view.viewport()->width();
        QCOMPARE(header->sectionSize(0), viewport - 190);

        // Every column stays the user's to resize; widening another takes from the spare one.
        for (int column = 0; column < 3; ++column)
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
        header->resizeSection(2, 140);
        QCOMPARE(header->sectionSize(0), viewport - 240);
        list.view.resize(list.view.width() + 100, list.view.height());
        QTRY_COMPARE(header->sectionSize(0), list.view.viewport()->width() - 240);
        Q_UNUSED(spare);
    }
};

QTEST_MAIN(TestListColumns)
#include "tst_listcolumns.moc"
