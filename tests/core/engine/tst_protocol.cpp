/*
 * Checks how protocol lines are ordered, worded, counted and displayed. Entries reach a
 * ProtocolList one by one, in batches, as compact file lines over an item table or through a
 * ProtocolRecorder, and the tests compare the orders and counters that result. For the display, a
 * ProtocolTableModel is laid over a list, and loadProtocol() is called once the list is filled,
 * and again after its ProblemFlag is set, before any cell is read. Many expectations are literal
 * German texts, so a change of wording in the program has to be made here too.
 */
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolRecorder.h"
#include "core/engine/ProtocolTableModel.h"
#include "core/engine/ProtocolTexts.h"
#include "core/util/Collation.h"
#include "core/zip/ZipItemTable.h"
#include "core/zip/ZipSourceItem.h"
#include "enginerun_helper.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds one entry with defaults that suit the tests which only care about the source. Problem
// stays empty, which the list and the model treat as "no problem", so a test that needs a reason
// sets it before handing the entry over.
std::unique_ptr<TProtocolEntry> entry(const QString &source, const QString &zip = u"/z/a.zip"_s,
                                      quint8 action = paAdded, quint8 verified = vcNotVerified)
{
    auto made = std::make_unique<TProtocolEntry>();
    made->SourceFile = source;
    made->ZipFile = zip;
    made->Action = action;
    made->Verified = verified;
    return made;
}

// Flattens a list to "source@zip" in row order, the form in which entryOrder_data() writes its
// expectations. Action and verify code are left out, so two equal entries that changed places look
// the same here.
QStringList sources(const ProtocolList &list)
{
    QStringList result;
    for (qsizetype row = 0; row < list.count(); ++row)
        result.append(list.at(row)->SourceFile + u'@' + list.at(row)->ZipFile);
    return result;
}

// Reads one column as displayed text in the current order of the model, so it shows what a sort
// did to the rows, not how the list itself is ordered.
QStringList column(const ProtocolTableModel &model, int col)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row, col)).toString());
    return result;
}

} // namespace

// Each test builds its own lists, so no state passes from one to the next. Qt Test finds the rows
// of a test through the slot of the same name with "_data" added; the two have to be renamed
// together.
class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void accountMismatchIsAProblem_data();
    void accountMismatchIsAProblem();
    void fileLinesReadLikeEntries();
    void largeBatchIsInEntryOrder();
    void entryOrder_data();
    void entryOrder();
    void batchInsertKeepsTheOrderOfSingleInserts();
    void texts_data();
    void texts();
    void summary_data();
    void summary();
    void problemReasonIsTheToolTip();
    void cellStyles_data();
    void cellStyles();
    void columnClicks();
    void problemsComeFirst();
};

// The insertion order differs from the expected one in every row, so a list that merely appends
// fails. In the last row a comparison by character codes would give Beta, Zeta, alpha, Übung,
// which tells real collation from plain string order.
void TestProtocol::entryOrder_data()
{
    QTest::addColumn<QStringList>("inserted"); // "source@zip"
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("case does not count") << QStringList{u"/b@/z"_s, u"/A@/z"_s, u"/a2@/z"_s}
                                         << QStringList{u"/A@/z"_s, u"/a2@/z"_s, u"/b@/z"_s};
    QTest::newRow("archive breaks ties")
        << QStringList{u"/a@/z2"_s, u"/a@/z1"_s} << QStringList{u"/a@/z1"_s, u"/a@/z2"_s};
    // Three entries go in and three come out: an equal entry is neither merged with the first nor
    // replaces it.
    QTest::newRow("equal entries both kept") << QStringList{u"/a@/z"_s, u"/b@/z"_s, u"/a@/z"_s}
                                             << QStringList{u"/a@/z"_s, u"/a@/z"_s, u"/b@/z"_s};
    // The tests run under the C locale (as cron does), which has no collation of its own.
    QTest::newRow("German order without a collating locale")
        << QStringList{u"/Zeta@/z"_s, u"/alpha@/z"_s, u"/Übung@/z"_s, u"/Beta@/z"_s}
        << QStringList{u"/alpha@/z"_s, u"/Beta@/z"_s, u"/Übung@/z"_s, u"/Zeta@/z"_s};
}

void TestProtocol::entryOrder()
{
    QFETCH(QStringList, inserted);
    QFETCH(QStringList, expected);
    // The same texts go in one at a time and as a batch, and both ways must give the same order.
    // Every entry is made twice because each list takes ownership of what it is given.
    ProtocolList single;
    ProtocolList batch;
    std::vector<std::unique_ptr<TProtocolEntry>> entries;
    for (const QString &text : inserted) {
        // The text is cut at "@", so neither the source nor the archive path in the data rows may
        // contain that character.
        const QStringList parts = text.split(u'@');
        single.insert(entry(parts[0], parts[1]));
        entries.push_back(entry(parts[0], parts[1]));
    }
    batch.insertAll(std::move(entries));
    QCOMPARE(sources(single), expected);
    QCOMPARE(sources(batch), expected);
}

void TestProtocol::batchInsertKeepsTheOrderOfSingleInserts()
{
    // Two runs into a protocol that already holds entries, with duplicates within and across
    // the batches; the action marks where each entry came from.
    ProtocolList single;
    ProtocolList batch;
    // The fixed seed draws the same names each time, so a failure can be repeated.
    QRandomGenerator random(4711);
    for (quint8 run = paAdded; run <= paUpdated; ++run) {
        std::vector<std::unique_ptr<TProtocolEntry>> entries;
        // There are 700 sources and 2 archives, so at most 1400 different keys for 2000 entries:
        // duplicates within a batch are certain, not a matter of luck.
        for (int i = 0; i < 2000; ++i) {
            // The random values are drawn once and kept in variables, since both lists must
            // receive identical entries. Drawing them again for the second list would compare two
            // different protocols.
            const QString source = u"/d/f%1.txt"_s.arg(random.bounded(700));
            const QString zip = u"/z/%1.zip"_s.arg(random.bounded(2));
            single.insert(entry(source, zip, run, quint8(i % 8)));
            entries.push_back(entry(source, zip, run, quint8(i % 8)));
        }
        batch.insertAll(std::move(entries));
    }
    QCOMPARE(batch.count(), single.count());
    QCOMPARE(sources(batch), sources(single));
    // Among equal entries the newer run comes first, as single inserts put it.
    for (qsizetype row = 1; row < batch.count(); ++row) {
        // The comparison of sources() cannot see equal entries in the wrong order, so the action
        // is checked here. paUpdated is the greater value and belongs to the second run; it must
        // therefore stand before paAdded. Equal actions are allowed because a run also holds
        // duplicates of its own.
        if (batch.compareSource(row - 1, row) == 0 && batch.compareZip(row - 1, row) == 0)
            QVERIFY(batch.at(row - 1)->Action >= batch.at(row)->Action);
    }
}

// One number is looked up in two separate tables, as an action and as a verify code. Only 1 to 3
// are known actions, while the verify codes reach up to 8.
void TestProtocol::texts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("verify");
    QTest::newRow("0") << 0 << u"<unbekannt>"_s << u"FEHLER!"_s;
    QTest::newRow("1") << 1 << u"hinzugefügt"_s << u"Original: Lesefehler!"_s;
    QTest::newRow("2") << 2 << u"aktualisiert"_s << u"Zip-Datei: Lesesfehler!"_s;
    QTest::newRow("3") << 3 << u"Aufbewahrung"_s << u"nicht gefunden!"_s;
    QTest::newRow("4") << 4 << u"<unbekannt>"_s << u"Zip-Archiv: Lesefehler!"_s;
    QTest::newRow("5") << 5 << u"<unbekannt>"_s << u"OK"_s;
    QTest::newRow("6") << 6 << u"<unbekannt>"_s << u"nein"_s;
    QTest::newRow("7") << 7 << u"<unbekannt>"_s << u"<unbekannt>"_s;
    QTest::newRow("8") << 8 << u"<unbekannt>"_s << u"Zip-Archiv: Schreibfehler!"_s;
    // Beyond its table the verify text is empty, whereas the action text falls back to
    // "<unbekannt>". For verify codes that word is the text of code 7, so it does not mark an
    // unknown code there.
    QTest::newRow("9") << 9 << u"<unbekannt>"_s << QString();
}

void TestProtocol::texts()
{
    QFETCH(int, code);
    QFETCH(QString, action);
    QFETCH(QString, verify);
    QCOMPARE(actionText(quint8(code)), action);
    QCOMPARE(verifyText(quint8(code)), verify);
}

// The rows show when each part of the text appears: the verified part once files were verified,
// even with 0 faulty ones, and "Probleme" only for problems outside the verified files. The cancel
// notice comes last.
void TestProtocol::summary_data()
{
    QTest::addColumn<int>("packed");
    QTest::addColumn<int>("verified");
    QTest::addColumn<int>("verifiedProblems");
    QTest::addColumn<int>("otherProblems");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("text");
    QTest::newRow("without verification") << 3 << 0 << 0 << 0 << false << u"Dateien gepackt: 3"_s;
    QTest::newRow("verified")
        << 3 << 3 << 1 << 0 << false
        << u"Dateien gepackt: 3;  überprüfte Dateien: 3, davon vermutlich fehlerhaft: 1"_s;
    QTest::newRow("problems outside the verified files")
        << 3 << 2 << 0 << 2 << false
        << u"Dateien gepackt: 3;  überprüfte Dateien: 2, davon vermutlich fehlerhaft: 0;  "
           "Probleme: 2"_s;
    QTest::newRow("problems without verification")
        << 1 << 0 << 0 << 1 << false << u"Dateien gepackt: 1;  Probleme: 1"_s;
    QTest::newRow("cancelled")
        << 2 << 0 << 0 << 0 << true
        << u"Dateien gepackt: 2;  Vorgang abgebrochen, das Zip-Archiv ist unverändert."_s;
}

void TestProtocol::summary()
{
    QFETCH(int, packed);
    QFETCH(int, verified);
    QFETCH(int, verifiedProblems);
    QFETCH(int, otherProblems);
    QFETCH(bool, cancelled);
    QFETCH(QString, text);
    QCOMPARE(protocolSummary(packed, verified, verifiedProblems, otherProblems, cancelled), text);

    // The list's counters give the same text: its Problems hold both kinds.
    ProtocolList protocol;
    protocol.PackedFiles = packed;
    protocol.VerifiedFiles = verified;
    protocol.VerifiedProblems = verifiedProblems;
    // In the row "verified" this gives 1 + 0 = 1, yet the expected text has no "Probleme" part.
    // The overload for a list thus has to take VerifiedProblems off Problems before it prints the
    // rest.
    protocol.Problems = verifiedProblems + otherProblems;
    protocol.Cancelled = cancelled;
    QCOMPARE(protocolSummary(protocol), text);
}

// Colours are given as 0xRRGGBB. In the row without a style the last four values are mere fillers,
// because cellStyles() returns before it fetches them.
void TestProtocol::cellStyles_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("styled");
    QTest::addColumn<uint>("background");
    QTest::addColumn<uint>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("FEHLER!") << 0 << true << 0xFF0000u << 0xFFFFFFu << true << false;
    QTest::newRow("Original") << 1 << true << 0xFF8000u << 0xFFFFFFu << false << false;
    QTest::newRow("Zip-Datei") << 2 << true << 0xFF8000u << 0xFFFFFFu << false << false;
    QTest::newRow("nicht gefunden") << 3 << true << 0xFFA500u << 0u << false << false;
    QTest::newRow("Zip-Archiv") << 4 << true << 0xFFA500u << 0u << false << false;
    QTest::newRow("OK") << 5 << true << 0x32CD32u << 0u << false << false;
    QTest::newRow("nein") << 6 << true << 0xFFFFFFu << 0x808080u << false << false;
    QTest::newRow("unbekannt") << 7 << true << 0xFFFFFFu << 0u << false << true;
    QTest::newRow("other") << 9 << false << 0u << 0u << false << false;
}

void TestProtocol::cellStyles()
{
    QFETCH(int, code);
    QFETCH(bool, styled);
    ProtocolList list;
    list.insert(entry(u"/a"_s, u"/z"_s, paAdded, quint8(code)));
    ProtocolTableModel model(list);
    model.loadProtocol();
    const QVariant cellBackground = model.data(model.index(0, ProtocolTableModel::ColVerified),
                                               ProtocolTableModel::BackgroundRgbRole);
    // Validity has to be checked apart from the value: an invalid variant converts to 0, which as
    // a colour is black and is a real text colour in several rows.
    QCOMPARE(cellBackground.isValid(), styled);
    // The style belongs to the verify cell alone. The action cell of the same row has no
    // background whatever the code is.
    QVERIFY(!model
                 .data(model.index(0, ProtocolTableModel::ColAction),
                       ProtocolTableModel::BackgroundRgbRole)
                 .isValid());
    if (!styled)
        return;
    QFETCH(uint, background);
    QFETCH(uint, text);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QCOMPARE(cellBackground.toUInt(), background);
    // Column 3 is the one headed "verifiziert", as columnClicks() checks.
    QCOMPARE(model.data(model.index(0, 3), ProtocolTableModel::TextRgbRole).toUInt(), text);
    QCOMPARE(model.data(model.index(0, 3), ProtocolTableModel::BoldRole).toBool(), bold);
    QCOMPARE(model.data(model.index(0, 3), ProtocolTableModel::ItalicRole).toBool(), italic);
}

void TestProtocol::problemReasonIsTheToolTip()
{
    ProtocolList list;
    list.insert(entry(u"/a"_s));
    // "/b" sorts after "/a", so the entry with a reason is row 1 and the one without is row 0.
    auto missing = entry(u"/b"_s, u"/z/a.zip"_s, paNone, vcSourceReadError);
    missing->Problem = u"Quelle nicht gefunden"_s;
    list.insert(std::move(missing));
    ProtocolTableModel model(list);
    model.loadProtocol();
    for (int col = 0; col < model.columnCount(); ++col) {
        // An entry without a reason must give an invalid variant, not an empty text. The reason
        // itself is offered in every column, so it shows wherever the pointer rests in the row.
        QVERIFY(!model.data(model.index(0, col), Qt::ToolTipRole).isValid());
        QCOMPARE(model.data(model.index(1, col), Qt::ToolTipRole).toString(),
                 u"Quelle nicht gefunden"_s);
    }
}

void TestProtocol::columnClicks()
{
    ProtocolList list;
    list.insert(entry(u"/c"_s, u"/z1"_s, paUpdated));
    list.insert(entry(u"/a"_s, u"/z2"_s, paAdded));
    list.insert(entry(u"/b"_s, u"/z1"_s, paAdded));
    ProtocolTableModel model(list);
    // The tester watches the model through all the loading, sorting and clearing below, and
    // reports a breach of the item model rules as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.loadProtocol();
    QCOMPARE(column(model, 0), (QStringList{u"/a"_s, u"/b"_s, u"/c"_s}));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), u"verifiziert"_s);

    model.columnClick(
        ProtocolTableModel::ColAction); // first click: ascending, entry order breaks ties
    QCOMPARE(column(model, 0), (QStringList{u"/a"_s, u"/b"_s, u"/c"_s}));
    QCOMPARE(column(model, 2),
             (QStringList{u"hinzugefügt"_s, u"hinzugefügt"_s, u"aktualisiert"_s}));
    // The direction is one state for the whole model, not one per column. The click before sorted
    // ascending, so this one sorts descending although the column is new, and the next one ascends
    // again.
    model.columnClick(ProtocolTableModel::ColSourceFile); // another column: the order flips
    QVERIFY(!model.ascending());
    QCOMPARE(column(model, 0), (QStringList{u"/c"_s, u"/b"_s, u"/a"_s}));
    model.columnClick(ProtocolTableModel::ColZipFile);
    // Ascending by archive puts the two lines of "/z1" before "/z2". Within "/z1" the entry order
    // decides, so "/b" stands before "/c".
    QCOMPARE(column(model, 0), (QStringList{u"/b"_s, u"/c"_s, u"/a"_s}));
    // The view is emptied before the list, so that the model does not hold rows for entries that
    // are already gone.
    model.clearView();
    list.clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestProtocol::problemsComeFirst()
{
    ProtocolList list;
    list.insert(entry(u"/a"_s, u"/z"_s, paAdded, vcOk));
    list.insert(entry(u"/b"_s, u"/z"_s, paAdded, vcPending));
    list.insert(entry(u"/c"_s, u"/z"_s, paAdded, vcMismatch));
    list.insert(entry(u"/d"_s, u"/z"_s, paAdded, vcOk));
    ProtocolTableModel model(list);
    model.setSortState(ProtocolTableModel::ColSourceFile, false); // restored state, not applied
    model.loadProtocol();
    // Without ProblemFlag the rows stand in entry order, although the state set above asks for
    // descending sources.
    QCOMPARE(column(model, 0), (QStringList{u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s}));
    list.ProblemFlag = true;
    model.loadProtocol();
    // With ProblemFlag set, loading itself chooses the verify column in ascending order and
    // replaces the state set before.
    QCOMPARE(model.sortColumn(), int(ProtocolTableModel::ColVerified));
    QVERIFY(model.ascending());
    // The order is that of the verify codes 0, 5, 5, 7 and not of their texts, since "<unbekannt>"
    // would otherwise not come last. The two "OK" lines keep their entry order, "/a" before "/d".
    QCOMPARE(column(model, 3), (QStringList{u"FEHLER!"_s, u"OK"_s, u"OK"_s, u"<unbekannt>"_s}));
    QCOMPARE(column(model, 0), (QStringList{u"/c"_s, u"/a"_s, u"/d"_s, u"/b"_s}));
}

void TestProtocol::accountMismatchIsAProblem_data()
{
    QTest::addColumn<int>("matched");
    QTest::addColumn<int>("problems");
    // Stored a.txt, a.txt once more through another source, b.txt up to date, c.txt refused.
    QTest::newRow("every file accounted for") << 4 << 1;
    // The recorder is told of four outcomes. With 5 matched files one is missing, with 3 there is
    // one too many; either way a single problem joins the refused file, which makes 2.
    QTest::newRow("a file lost on the way") << 5 << 2;
    QTest::newRow("a file counted twice") << 3 << 2;
}

void TestProtocol::accountMismatchIsAProblem()
{
    QFETCH(int, matched);
    QFETCH(int, problems);
    const auto item = [](const char *name) {
        ZipSourceItem made;
        made.storedBytes = name;
        made.storedName = QString::fromUtf8(name);
        made.sourcePath = u"/q/"_s + made.storedName;
        made.nativePath = made.sourcePath.toUtf8();
        return made;
    };
    EngineTest::ScriptedObserver observer;
    ProtocolRecorder recorder(observer, u"/z/S.zip"_s, false);
    recorder.storeNotification(item("a.txt"));
    recorder.storedAgain(item("a.txt"));
    recorder.upToDate(item("b.txt"));
    recorder.itemRefused(item("c.txt"), u"abgelehnt"_s);
    // The account balances exactly in the row that expects one problem, the refusal. The check has
    // to come before commitTo(), because a mismatch must be among the problems that the protocol
    // receives.
    QCOMPARE(recorder.checkAccount(matched), problems == 1);
    ProtocolList protocol;
    std::vector<ProtocolList::RowId> verification;
    recorder.commitTo(protocol, verification);
    // The packed count is the same in all rows: a mismatch adds a problem but does not change how
    // many files were packed.
    QCOMPARE(protocol.PackedFiles, 2);
    QCOMPARE(protocol.Problems, problems);
    // The flag is set even when the account balances, because the refused file alone is a problem.
    QVERIFY(protocol.ProblemFlag);
}

void TestProtocol::fileLinesReadLikeEntries()
{
    // The same lines kept compactly (rows of an item table) and as whole entries, merged into
    // a protocol that holds lines already: every row reads the same, in the same order, and
    // compares the same.
    const QString zip = u"/z/S.zip"_s;
    // The paths are chosen to collide: "b.txt" comes twice and "A.txt" differs from "a.txt" only
    // in case. The byte \xe9 is not valid UTF-8 here, so the decoded path cannot be turned back
    // into the native one and the raw bytes must be kept on their own.
    const QByteArrayList paths{"/q/b.txt"_ba,       "/q/A.txt"_ba, "/q/a.txt"_ba,
                               "/q/caf\xe9.txt"_ba, "/q/b.txt"_ba, "/q/Z/c.txt"_ba};
    // A file line carries only a record number, an action and a verify code. Names and paths have
    // to come from this table, which the list therefore receives as a shared pointer.
    auto table = std::make_shared<ZipItemTable>();
    std::vector<ProtocolList::FileLine> files;
    QHash<qint64, QString> problems;
    std::vector<std::unique_ptr<TProtocolEntry>> entries;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        ZipSourceItem item;
        item.nativePath = paths[i];
        item.sourcePath = QString::fromUtf8(paths[i]);
        // Cuts off the leading "/q/", so "/q/Z/c.txt" is stored as "Z/c.txt".
        item.storedBytes = paths[i].mid(3);
        item.storedName = QString::fromUtf8(item.storedBytes);
        const auto record = quint32(table->append(item));
        // The two remainders mix the codes so that all four pairs of action and verify code occur.
        // For example, i = 0 gives paUpdated with vcNotVerified and i = 5 gives paAdded with
        // vcPending.
        const ProtocolList::FileLine line{record, quint8(i % 2 != 0 ? paAdded : paUpdated),
                                          quint8(i % 3 != 0 ? vcPending : vcNotVerified)};
        files.push_back(line);
        auto whole = entry(item.sourcePath, zip, line.action, line.verified);
        whole->storedName = item.storedName;
        whole->NativeSourceFile = item.nativePath;
        whole->StoredNameBytes = item.storedBytes;
        // Only "/q/a.txt" gets a reason. The compact form keeps it outside the line, in a map
        // keyed by the record number in the table.
        if (i == 2) {
            problems.insert(record, u"Datei hat sich beim Packen geändert"_s);
            whole->Problem = problems.value(record);
        }
        entries.push_back(std::move(whole));
    }
    // A function instead of a vector, because entries can only be moved: each of the two lists
    // needs its own copy of this line.
    const auto others = [&] {
        std::vector<std::unique_ptr<TProtocolEntry>> made;
        made.push_back(entry(u"/q/fehlt"_s, zip, paNone, vcNotFound));
        made.back()->Problem = u"Quelle nicht gefunden"_s;
        return made;
    };
    for (auto &made : others())
        entries.push_back(std::move(made));

    ProtocolList wholeList;
    ProtocolList compactList;
    // Both lists start with the same two lines. One shares its source with a new file but lies in
    // another archive, the other equals "b.txt" apart from case, so the merge has ties to settle.
    for (ProtocolList *list : {&wholeList, &compactList}) {
        list->insert(entry(u"/q/a.txt"_s, u"/z/R.zip"_s));
        list->insert(entry(u"/q/B.txt"_s, zip));
    }
    wholeList.insertAll(std::move(entries));
    std::vector<ProtocolList::RowId> ids;
    compactList.insertFiles(table, zip, files, problems, others(), &ids);

    QCOMPARE(compactList.count(), wholeList.count());
    for (qsizetype row = 0; row < wholeList.count(); ++row) {
        const ProtocolLine expected = wholeList.at(row);
        const ProtocolLine actual = compactList.at(row);
        QCOMPARE(actual->SourceFile, expected->SourceFile);
        QCOMPARE(actual->ZipFile, expected->ZipFile);
        QCOMPARE(actual->storedName, expected->storedName);
        QCOMPARE(actual->NativeSourceFile, expected->NativeSourceFile);
        QCOMPARE(actual->StoredNameBytes, expected->StoredNameBytes);
        QCOMPARE(actual->Action, expected->Action);
        QCOMPARE(actual->Verified, expected->Verified);
        QCOMPARE(actual->Problem, expected->Problem);
        // The accessors that take a row must agree with the line returned by at(), for file lines
        // as well as for whole entries.
        QCOMPARE(compactList.actionAt(row), expected->Action);
        QCOMPARE(compactList.verifiedAt(row), expected->Verified);
        QCOMPARE(compactList.zipFileAt(row), expected->ZipFile);
        QCOMPARE(compactList.hasProblemAt(row), !expected->Problem.isEmpty());
        // Every row is compared with every other and with itself. Only the sign and equality
        // count, since the two lists may return different numbers for the same order.
        for (qsizetype other = 0; other < wholeList.count(); ++other) {
            QCOMPARE(compactList.compareSource(row, other) < 0,
                     wholeList.compareSource(row, other) < 0);
            QCOMPARE(compactList.compareSource(row, other) == 0,
                     wholeList.compareSource(row, other) == 0);
            QCOMPARE(compactList.compareZip(row, other) == 0,
                     wholeList.compareZip(row, other) == 0);
        }
    }
    // "b.txt" came twice and "B.txt" was there: three rows of one source file, side by side.
    QList<qsizetype> sameSource;
    for (qsizetype row = 0; row < compactList.count(); ++row) {
        if (compactList.at(row)->SourceFile.toCaseFolded() == u"/q/b.txt"_s)
            sameSource.append(row);
    }
    QCOMPARE(sameSource.size(), 3);
    // A distance of 2 between the first and the last of three rows means that no other line stands
    // between them.
    QCOMPARE(sameSource.last() - sameSource.first(), 2);
    QCOMPARE(compactList.compareSource(sameSource.first(), sameSource.last()), 0);

    // The ids name the file lines, in the order of the files, wherever they stand now.
    QCOMPARE(ids.size(), files.size());
    // The third file is "/q/a.txt", which was added as vcPending. The exact spelling checked next
    // tells it from "/q/A.txt", which compares equal and could be hit by mistake.
    compactList.setVerified(ids[2], vcOk);
    QCOMPARE(compactList.line(ids[2])->SourceFile, u"/q/a.txt"_s);
    QCOMPARE(compactList.line(ids[2])->Verified, quint8(vcOk));
    // The first id past the end gives an empty line instead of an access out of range.
    QVERIFY(!compactList.line(ProtocolList::RowId(compactList.count())));
}

void TestProtocol::largeBatchIsInEntryOrder()
{
    // More lines than are sorted at once, many of them equal, merged into lines present: the
    // order is the collation's throughout, equal entries stand the later first, and rows
    // compare equal exactly where their sources are equal.
    ProtocolList list;
    list.insert(entry(u"/d/F100.txt"_s, u"/z/0.zip"_s));
    list.insert(entry(u"/d/f2000.txt"_s, u"/z/1.zip"_s));
    std::vector<std::unique_ptr<TProtocolEntry>> entries;
    QRandomGenerator random(815);
    // With case ignored there are at most 3000 sources in 2 archives, so 70000 entries give about
    // twelve equal ones per key on average.
    const int count = 70000;
    for (int i = 0; i < count; ++i) {
        // The case of the first letter is drawn too, so entries can differ in spelling and still
        // have to count as the same source.
        const QString name = random.bounded(2) != 0 ? u"F%1.txt"_s : u"f%1.txt"_s;
        entries.push_back(entry(u"/d/"_s + name.arg(random.bounded(3000)),
                                u"/z/%1.zip"_s.arg(random.bounded(2))));
        entries.back()->Problem = QString::number(i); // the order of insertion
    }
    list.insertAll(std::move(entries));
    QCOMPARE(list.count(), count + 2);

    // The expected order is worked out afresh with the program's collator, independently of
    // anything the list may have stored for its own comparisons.
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    for (qsizetype row = 1; row < list.count(); ++row) {
        const ProtocolLine before = list.at(row - 1);
        const ProtocolLine after = list.at(row);
        const int bySource =
            collator.compare(before->SourceFile.toCaseFolded(), after->SourceFile.toCaseFolded());
        const int byZip = collator.compare(before->ZipFile, after->ZipFile);
        QVERIFY2(bySource < 0 || (bySource == 0 && byZip <= 0),
                 qPrintable(before->SourceFile + u" / "_s + after->SourceFile));
        // These two checks tie the list's comparison of rows to the collator: it must report
        // equality and order for neighbours just as the texts do.
        QCOMPARE(list.compareSource(row - 1, row) == 0, bySource == 0);
        QCOMPARE(list.compareSource(row - 1, row) < 0, bySource < 0);
        // The two lines present before the batch have no number in Problem, so pairs with one of
        // them are passed over. Otherwise the numbers must fall: of equal entries 12 and 40, the
        // one numbered 40 stands first.
        if (bySource == 0 && byZip == 0 && !before->Problem.isEmpty() && !after->Problem.isEmpty())
            QVERIFY(before->Problem.toInt() > after->Problem.toInt());
    }
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
