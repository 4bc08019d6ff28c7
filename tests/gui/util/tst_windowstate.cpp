#include "common/TempSettings.h"
#include "core/settings/Registry.h"
#include "gui/util/WindowState.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

const QString Window = u"FrmTest"_s;
const QSize Designed(500, 400);

QByteArray block(const QList<qint32> &values)
{
    QByteArray bytes(values.size() * 4, '\0');
    for (qsizetype i = 0; i < values.size(); ++i)
        qToLittleEndian(values.at(i), bytes.data() + i * 4);
    return bytes;
}

QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class TestWindowState : public QObject
{
    Q_OBJECT

private slots:
    void placementRestored_data()
    {
        // stored: state, left, top, width, height (a missing list: nothing stored)
        QTest::addColumn<QList<qint32>>("stored");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("nothing stored") << QList<qint32>() << true << Designed << false;
        QTest::newRow("stored placement")
            << QList<qint32>{0, 30, 20, 320, 240} << false << QSize(320, 240) << false;
        QTest::newRow("left of -5 counts as none")
            << QList<qint32>{0, -5, 20, 320, 240} << true << Designed << false;
        QTest::newRow("minimised opens normal")
            << QList<qint32>{1, 30, 20, 320, 240} << false << QSize(320, 240) << false;
        QTest::newRow("maximised kept")
            << QList<qint32>{2, 30, 20, 320, 240} << false << QSize(320, 240) << true;
        QTest::newRow("monitor gone: off every screen")
            << QList<qint32>{0, 5000, 3000, 320, 240} << true << QSize(320, 240) << false;
    }
    void placementRestored()
    {
        QFETCH(QList<qint32>, stored);
        QFETCH(bool, centred);
        QFETCH(QSize, size);
        QFETCH(bool, maximised);
        TempSettings settings;
        if (!stored.isEmpty()) {
            const QString key = windowStateKey(Window);
            RegWriteInteger(key, u"WinState"_s, stored.at(0));
            RegWriteInteger(key, u"WinLeft"_s, stored.at(1));
            RegWriteInteger(key, u"WinTop"_s, stored.at(2));
            RegWriteInteger(key, u"WinWidth"_s, stored.at(3));
            RegWriteInteger(key, u"WinHeight"_s, stored.at(4));
        }
        QWidget window;
        RestoreWindowPlacement(window, Window, Designed);
        QCOMPARE(window.size(), size);
        if (centred)
            QCOMPARE(QRect(window.pos(), window.size()).center(), screenArea().center());
        else
            QCOMPARE(window.pos(), QPoint(stored.at(1), stored.at(2)));
        QVERIFY(screenArea().intersects(QRect(window.pos(), window.size())));
        QCOMPARE(window.windowState().testFlag(Qt::WindowMaximized), maximised);
        QVERIFY(!window.windowState().testFlag(Qt::WindowMinimized));
    }

    // Stored on a larger screen or at another scale factor: the whole window, title bar first,
    // comes onto the screen. Offsets relative to the available area.
    void placementFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");
        const QSize area = screenArea().size();
        QTest::newRow("larger than the screen")
            << QRect(10, 10, area.width() + 1100, area.height() + 350) << QRect(QPoint(0, 0), area);
        QTest::newRow("over the right and bottom edges")
            << QRect(area.width() - 100, area.height() - 60, 320, 240)
            << QRect(area.width() - 320, area.height() - 240, 320, 240);
        QTest::newRow("wider than the screen, high enough")
            << QRect(40, 30, area.width() + 200, 240) << QRect(0, 30, area.width(), 240);
    }
    void placementFitsTheScreen()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        TempSettings settings;
        const QString key = windowStateKey(Window);
        const QPoint origin = screenArea().topLeft();
        RegWriteInteger(key, u"WinState"_s, 0);
        RegWriteInteger(key, u"WinLeft"_s, origin.x() + stored.left());
        RegWriteInteger(key, u"WinTop"_s, origin.y() + stored.top());
        RegWriteInteger(key, u"WinWidth"_s, stored.width());
        RegWriteInteger(key, u"WinHeight"_s, stored.height());
        QWidget window;
        RestoreWindowPlacement(window, Window, Designed);
        QCOMPARE(QRect(window.pos(), window.size()), expected.translated(origin));
    }

    void placementSavedComesBack()
    {
        TempSettings settings;
        {
            QWidget window;
            window.resize(333, 222);
            window.move(40, 50);
            SaveWindowPlacement(window, Window);
        }
        QCOMPARE(RegReadInteger(windowStateKey(Window), u"WinState"_s, -1), 0);
        QWidget again;
        RestoreWindowPlacement(again, Window, Designed);
        QCOMPARE(again.pos(), QPoint(40, 50));
        QCOMPARE(again.size(), QSize(333, 222));
    }

    void listColumns_data()
    {
        QTest::addColumn<QList<qint32>>("stored");
        QTest::addColumn<QList<int>>("widths"); // -1: hidden
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<bool>("descending");
        const QList<int> untouched{100, 100, 100, 100, 100};
        QTest::newRow("nothing stored") << QList<qint32>() << untouched << -1 << false;
        QTest::newRow("two entries for five columns")
            << QList<qint32>{2, 60, 70, 3, 1} << QList<int>{60, 70, 100, 100, 100} << 3 << true;
        QTest::newRow("sort column beyond the list")
            << QList<qint32>{1, 80, 9, 0} << QList<int>{80, 100, 100, 100, 100} << 0 << false;
        QTest::newRow("negative width hides") << QList<qint32>{3, 50, -40, 90, 1, 0}
                                              << QList<int>{50, -1, 90, 100, 100} << 1 << false;
        QTest::newRow("more entries than columns") << QList<qint32>{6, 10, 20, 30, 40, 50, 60, 4, 0}
                                                   << QList<int>{10, 20, 30, 40, 50} << 4 << false;
        QTest::newRow("block cut short keeps sort unknown")
            << QList<qint32>{4, 55, 65} << QList<int>{55, 65, 100, 100, 100} << -1 << false;
    }
    void listColumns()
    {
        QFETCH(QList<qint32>, stored);
        QFETCH(QList<int>, widths);
        QFETCH(int, sortColumn);
        QFETCH(bool, descending);
        TempSettings settings;
        if (!stored.isEmpty())
            regWriteBinary(windowStateKey(Window), u"LVTest"_s, block(stored));
        QStandardItemModel model(1, 5);
        QTableView view;
        view.setModel(&model);
        QHeaderView *header = view.horizontalHeader();
        header->setMinimumSectionSize(5);
        for (int i = 0; i < 5; ++i)
            header->resizeSection(i, 100);
        const ListSortState sort = RestoreListColumns(*header, Window, u"LVTest"_s);
        for (int i = 0; i < 5; ++i) {
            if (widths.at(i) < 0)
                QVERIFY(header->isSectionHidden(i));
            else
                QCOMPARE(header->sectionSize(i), widths.at(i));
        }
        QCOMPARE(sort.column, sortColumn);
        QCOMPARE(sort.descending, descending);
    }

    void listColumnsSavedComeBack()
    {
        TempSettings settings;
        QStandardItemModel model(1, 3);
        QTableView view;
        view.setModel(&model);
        view.horizontalHeader()->resizeSection(0, 77);
        view.horizontalHeader()->resizeSection(2, 99);
        saveListColumns(*view.horizontalHeader(), Window, u"LVTest"_s, {2, true});
        QTableView other;
        other.setModel(&model);
        const ListSortState sort =
            RestoreListColumns(*other.horizontalHeader(), Window, u"LVTest"_s);
        QCOMPARE(other.horizontalHeader()->sectionSize(0), 77);
        QCOMPARE(other.horizontalHeader()->sectionSize(2), 99);
        QCOMPARE(sort.column, 2);
        QVERIFY(sort.descending);
    }

    void splitter_data()
    {
        QTest::addColumn<int>("stored"); // -1: nothing stored
        QTest::addColumn<int>("leftWidth");
        // 1000 pixels less the handle; the left side's minimum is 266.
        QTest::newRow("default 35 percent") << -1 << -35;
        QTest::newRow("stored 50 percent") << 50 << -50;
        QTest::newRow("0 gives the minimum") << 0 << 266;
    }
    void splitter()
    {
        QFETCH(int, stored);
        QFETCH(int, leftWidth);
        TempSettings settings;
        if (stored >= 0)
            RegWriteInteger(windowStateKey(Window), u"Splitter1"_s, stored);
        QSplitter splitter(Qt::Horizontal);
        auto *left = new QWidget(&splitter);
        left->setMinimumWidth(266);
        splitter.addWidget(left);
        splitter.addWidget(new QWidget(&splitter));
        splitter.resize(1000, 300);
        splitter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splitter));
        RestoreSplitter(splitter, Window, u"Splitter1"_s, 35);
        const int total = 1000 - splitter.handleWidth();
        const int expected = leftWidth < 0 ? qRound(total * -leftWidth / 100.0) : leftWidth;
        QCOMPARE(splitter.sizes().first(), expected);

        saveSplitter(splitter, Window, u"Splitter1"_s);
        QCOMPARE(RegReadInteger(windowStateKey(Window), u"Splitter1"_s, -1),
                 qRound(100.0 * expected / total));
    }
};

QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
