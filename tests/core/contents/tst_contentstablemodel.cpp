/*
 * Checks sorting, displayed texts and clearing in ContentsTableModel against small archives built
 * in memory. Each test makes entries, hands them to a Directory, which fills the archive and then
 * the model, and drives the model through columnClick or setSortState. The resulting row order is
 * read back as path plus name. The model is not told of later archive changes here, so entries go
 * in before ShowContents is called.
 */
#include "core/contents/ContentsTableModel.h"
#include "core/contents/TZipArchiv.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <memory>

// Lets a QVariant hold a TZipEntry, which the QTest data table needs for columns "a" and "b" and
// for QFETCH.
Q_DECLARE_METATYPE(TZipEntry)

namespace {

// The defaults make two entries tie in every column except the ones a test sets. A size of 100
// also gives a compressed size of 50, so a test that needs the two to be independent must set
// CompressedSize itself.
TZipEntry Entry(const QString &name, const QString &path = {}, double date = 45000.5,
                quint64 size = 100)
{
    TZipEntry entry;
    entry.Name = name;
    entry.Path = path;
    entry.DateTime = date;
    entry.Size = size;
    entry.CompressedSize = size / 2;
    entry.Factor = 50;
    entry.TypeName = QStringLiteral("Datei");
    return entry;
}

// The entry is taken by value, so the change touches only this copy and the call can stand inline
// in a data row.
TZipEntry With(TZipEntry entry, const std::function<void(TZipEntry &)> &change)
{
    change(entry);
    return entry;
}

// A directory filled by hand, as the listing would fill it.
struct Directory
{
    // Members are built in this order and destroyed in reverse: the archive is constructed from
    // groups and the model from the archive. Reordering them would pass an object that does not
    // exist yet.
    TQuellInfosList groups;
    TZipArchiv archive{groups};
    ContentsTableModel model{archive};

    explicit Directory(const QList<TZipEntry> &entries)
    {
        // The archive takes ownership through the unique_ptr, so each entry is copied and the
        // caller's list stays untouched.
        for (const TZipEntry &entry : entries)
            archive.AddEntry(std::make_unique<TZipEntry>(entry));
        model.ShowContents();
    }

    // Names with their paths in row order.
    QStringList rows() const
    {
        // Two entries with the same path and name would give equal strings and hide a swap, so
        // test entries must differ in at least one of them, if only by case.
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.entryAt(row)->Path + model.entryAt(row)->Name;
        return shown;
    }
};

} // namespace

class TestContentsTableModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and data row. The expected collation and the
    // digit grouping, such as 1.234.567, are German, and the default locale would otherwise depend
    // on the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // Two entries listed in this order; which comes first when sorted ascending by the column.
    // "equal" rows keep directory order in both directions.
    void compareRules_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<TZipEntry>("a");
        QTest::addColumn<TZipEntry>("b");
        QTest::addColumn<QString>("result");
        using M = ContentsTableModel;
        // The inner lambda captures bytes by value because it is called after the outer one has
        // returned.
        const auto compressed = [](quint64 bytes) {
            return [bytes](TZipEntry &e) { e.CompressedSize = bytes; };
        };
        QTest::newRow("name without regard to case")
            << int(M::ColName) << Entry(u"b.txt"_qs) << Entry(u"A.txt"_qs) << u"b first"_qs;
        // By code point Ü comes after Z; only a collation that files it with U puts "Übung" first.
        QTest::newRow("name in the German collation")
            << int(M::ColName) << Entry(u"Zeta"_qs) << Entry(u"Übung"_qs) << u"b first"_qs;
        // The names tie once case is ignored, so the path decides: a/ before x/. A case-sensitive
        // comparison would put README first.
        QTest::newRow("equal names by path") << int(M::ColName) << Entry(u"README"_qs, u"x/"_qs)
                                             << Entry(u"readme"_qs, u"a/"_qs) << u"b first"_qs;
        QTest::newRow("same name and path") << int(M::ColName) << Entry(u"Readme"_qs, u"a/"_qs)
                                            << Entry(u"README"_qs, u"A/"_qs) << u"equal"_qs;
        // The dates are 0.3 apart but have different whole-day parts, 45001 and 45000, so
        // comparing whole days would wrongly separate them.
        QTest::newRow("dates hours apart across midnight")
            << int(M::ColDate) << Entry(u"a"_qs, {}, 45001.2) << Entry(u"b"_qs, {}, 45000.9)
            << u"equal"_qs;
        // A difference of exactly 1.0 already counts as different.
        QTest::newRow("dates a day apart") << int(M::ColDate) << Entry(u"a"_qs, {}, 45001.5)
                                           << Entry(u"b"_qs, {}, 45000.5) << u"b first"_qs;
        QTest::newRow("dates years apart") << int(M::ColDate) << Entry(u"a"_qs, {}, 30000.0)
                                           << Entry(u"b"_qs, {}, 45000.0) << u"a first"_qs;
        // As text "10" would come before "9"; the factor and compressed rows use 40 against 5 and
        // 100 against 20 for the same reason.
        QTest::newRow("size as number") << int(M::ColSize) << Entry(u"a"_qs, {}, 1, 10)
                                        << Entry(u"b"_qs, {}, 1, 9) << u"b first"_qs;
        // The low 32 bits of 5 << 32 are zero, so a comparison cut to 32 bits would place it
        // before 7.
        QTest::newRow("size beyond 4 GiB") << int(M::ColSize) << Entry(u"a"_qs, {}, 1, 5ull << 32)
                                           << Entry(u"b"_qs, {}, 1, 7) << u"b first"_qs;
        // Name is no tie-breaker for sizes: z stays ahead of a, as listed.
        QTest::newRow("equal sizes")
            << int(M::ColSize) << Entry(u"z"_qs) << Entry(u"a"_qs) << u"equal"_qs;
        QTest::newRow("factor") << int(M::ColFactor)
                                << With(Entry(u"a"_qs), [](TZipEntry &e) { e.Factor = 40; })
                                << With(Entry(u"b"_qs), [](TZipEntry &e) { e.Factor = 5; })
                                << u"b first"_qs;
        QTest::newRow("compressed")
            << int(M::ColCompressed)
            << With(Entry(u"a"_qs), [](TZipEntry &e) { e.CompressedSize = 100; })
            << With(Entry(u"b"_qs), [](TZipEntry &e) { e.CompressedSize = 20; }) << u"b first"_qs;
        // The sizes run the other way, 1 against 1000, so sorting by Size would put a first.
        QTest::newRow("compressed ignores size")
            << int(M::ColCompressed) << With(Entry(u"a"_qs, {}, 1, 1), compressed(500))
            << With(Entry(u"b"_qs, {}, 1, 1000), compressed(10)) << u"b first"_qs;
        QTest::newRow("type") << int(M::ColType)
                              << With(Entry(u"a"_qs), [](TZipEntry &e) { e.TypeName = u"Text"_qs; })
                              << With(Entry(u"b"_qs), [](TZipEntry &e) { e.TypeName = u"bild"_qs; })
                              << u"b first"_qs;
        QTest::newRow("equal types by name")
            << int(M::ColType) << Entry(u"b"_qs) << Entry(u"a"_qs) << u"b first"_qs;
        QTest::newRow("equal types and names by path")
            << int(M::ColType) << Entry(u"a"_qs, u"b/"_qs) << Entry(u"a"_qs, u"a/"_qs)
            << u"b first"_qs;
        QTest::newRow("path") << int(M::ColPath) << Entry(u"a"_qs, u"b/"_qs)
                              << Entry(u"z"_qs, u"A/"_qs) << u"b first"_qs;
        QTest::newRow("equal paths by name") << int(M::ColPath) << Entry(u"z"_qs, u"a/"_qs)
                                             << Entry(u"b"_qs, u"A/"_qs) << u"b first"_qs;
        QTest::newRow("root before folders")
            << int(M::ColPath) << Entry(u"z"_qs, u"a/"_qs) << Entry(u"z"_qs) << u"b first"_qs;
    }

    void compareRules()
    {
        QFETCH(int, column);
        QFETCH(TZipEntry, a);
        QFETCH(TZipEntry, b);
        QFETCH(QString, result);
        Directory directory({a, b});
        const QString first = a.Path + a.Name;
        const QString second = b.Path + b.Name;
        const QStringList listed{first, second};
        const QStringList reversed{second, first};

        // The first click on a fresh model sorts ascending and the second, on the same column,
        // turns it round. Ties must not be reversed, so "equal" expects the listed order both
        // times.
        directory.model.columnClick(column);
        QCOMPARE(directory.model.sortDescending(), false);
        QCOMPARE(directory.rows(), result == u"b first"_qs ? reversed : listed);
        directory.model.columnClick(column);
        QCOMPARE(directory.model.sortDescending(), true);
        QCOMPARE(directory.rows(), result == u"a first"_qs ? reversed : listed);
    }

    // Entries less than a day apart may stand in either order, but entries a day or more apart
    // never stand against their dates, also in a chain of entries each less than a day from the
    // next.
    void dateChainKeepsDaysApartInOrder()
    {
        QList<TZipEntry> entries;
        // Prepending lists the latest date first, so ascending order needs real moves. Neighbours
        // are 0.6 apart and tie, while entries two steps apart differ by 1.2 and do not. Such ties
        // are not transitive, so a plain pairwise comparison is no valid ordering for a standard
        // sort.
        for (int i = 0; i < 12; ++i)
            entries.prepend(Entry(QString::number(i), {}, 45000.0 + 0.6 * i));
        Directory directory(entries);
        for (const bool descending : {false, true}) {
            directory.model.setSortState(ContentsTableModel::ColDate, descending);
            directory.model.ShowContents();
            for (int i = 0; i < directory.model.rowCount(); ++i) {
                // All pairs are checked, not just neighbours, since a chain of small steps
                // backwards could add up to a day or more.
                for (int j = i + 1; j < directory.model.rowCount(); ++j) {
                    const double earlier = directory.model.entryAt(i)->DateTime;
                    const double later = directory.model.entryAt(j)->DateTime;
                    // Positive when the pair follows the sort direction; a negative value is
                    // tolerated down to, but not including, -1.0.
                    const double apart = descending ? earlier - later : later - earlier;
                    QVERIFY2(apart > -1.0,
                             qPrintable(QStringLiteral("rows %1 and %2").arg(i).arg(j)));
                }
            }
        }
    }

    void columnClicks()
    {
        Directory directory(
            {Entry(u"b"_qs, {}, 1, 5), Entry(u"c"_qs, {}, 1, 30), Entry(u"a"_qs, {}, 1, 20)});
        // Watches the model's signals and consistency during the clicks below. Declared after
        // directory, it is destroyed before the model it observes.
        QAbstractItemModelTester tester(&directory.model);
        QCOMPARE(directory.model.sortColumn(), int(ContentsTableModel::NoSortColumn));
        QCOMPARE(directory.rows(), QStringList({u"b"_qs, u"c"_qs, u"a"_qs}));
        // Points at entry a, in row 2. Sorting must carry persistent indexes along: a moves to row
        // 1 by descending size (30, 20, 5), then back to row 2 by descending name, with the column
        // unchanged.
        const QPersistentModelIndex tracked = directory.model.index(2, 4);
        directory.model.columnClick(ContentsTableModel::ColSize);
        directory.model.columnClick(ContentsTableModel::ColSize);
        QCOMPARE(directory.rows(), QStringList({u"c"_qs, u"a"_qs, u"b"_qs}));
        QCOMPARE(tracked.row(), 1);
        QCOMPARE(tracked.column(), 4);
        // Clicking another column keeps the current direction, so the names come out descending.
        directory.model.columnClick(ContentsTableModel::ColName);
        QVERIFY(directory.model.sortDescending());
        QCOMPARE(directory.rows(), QStringList({u"c"_qs, u"b"_qs, u"a"_qs}));
        QCOMPARE(tracked.row(), 2);
        // Valid columns are 0 to 6; a click just outside either end must leave the sort column
        // alone.
        directory.model.columnClick(7);
        directory.model.columnClick(-1);
        QCOMPARE(directory.model.sortColumn(), int(ContentsTableModel::ColName));
    }

    void displayTexts()
    {
        // Day 45000 is shown as 15.03.23, and the fraction 13/24 gives 13:00.
        TZipEntry entry =
            Entry(u"Bericht.txt"_qs, u"docs/2024/"_qs, 45000.0 + 13.0 / 24.0, 1234567);
        // Replaces the half of Size that Entry filled in, so the compressed cell cannot pass by
        // deriving its text from Size.
        entry.CompressedSize = 4321;
        entry.Factor = 99;
        entry.TypeName = u"Textdokument"_qs;
        Directory directory({entry});
        QStringList cells;
        for (int column = 0; column < ContentsTableModel::ColumnCount; ++column)
            cells << directory.model.index(0, column).data().toString();
        QCOMPARE(cells,
                 QStringList({u"Bericht.txt"_qs, u"15.03.23 13:00"_qs, u"1.234.567"_qs, u"99%"_qs,
                              u"4.321"_qs, u"Textdokument"_qs, u"docs/2024/"_qs}));
        const QStringList headers{u"Name"_qs,        u"Datum"_qs,    u"Größe"_qs, u"Faktor"_qs,
                                  u"Komprimiert"_qs, u"Dateityp"_qs, u"Pfad"_qs};
        for (int column = 0; column < headers.size(); ++column)
            QCOMPARE(directory.model.headerData(column, Qt::Horizontal).toString(),
                     headers.at(column));
        const int right = int(Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(directory.model.index(0, ContentsTableModel::ColSize)
                     .data(Qt::TextAlignmentRole)
                     .toInt(),
                 right);
        // The name column returns an invalid variant, leaving the alignment to the view.
        QVERIFY(!directory.model.index(0, ContentsTableModel::ColName)
                     .data(Qt::TextAlignmentRole)
                     .isValid());
    }

    void emptyArchiveAndClear()
    {
        Directory empty({});
        QAbstractItemModelTester tester(&empty.model);
        // Sorting with no rows must be harmless, and the tester above checks the model while it
        // happens.
        empty.model.columnClick(ContentsTableModel::ColName);
        QCOMPARE(empty.model.rowCount(), 0);
        Directory full({Entry(u"a"_qs)});
        full.model.clear();
        QCOMPARE(full.model.rowCount(), 0);
        // Once cleared, a row that used to exist yields null rather than the former entry.
        QVERIFY(!full.model.entryAt(0));
    }
};

// Runs under QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestContentsTableModel)
#include "tst_contentstablemodel.moc"
