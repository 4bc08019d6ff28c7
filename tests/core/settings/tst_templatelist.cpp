/*
 * Tests the helpers for template lines of the form name=wildcards: splitting a line at its first
 * "=", judging a newly typed name against the existing lines, and sorting and searching a list. A
 * slot ending in _data fills a table, and Qt Test runs the slot of the same name once for each
 * row.
 */
#include "core/settings/TemplateList.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTemplateList : public QObject
{
    Q_OBJECT

private slots:
    void nameAndWildcards_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("wildcards");
        QTest::newRow("plain") << u"Texte=*.txt *.doc"_s << u"Texte"_s << u"*.txt *.doc"_s;
        QTest::newRow("second = belongs to the wildcards") << u"a=b=c"_s << u"a"_s << u"b=c"_s;
        QTest::newRow("no =") << u"Texte"_s << u"Texte"_s << QString();
    }
    void nameAndWildcards()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, wildcards);
        QCOMPARE(templateName(line), name);
        QCOMPARE(templateWildcards(line), wildcards);
    }

    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<TemplateRename>("outcome");
        QTest::newRow("same name in lower case") << u"texte"_s << TemplateRename::Duplicate;
        QTest::newRow("same name and a blank") << u"Texte "_s << TemplateRename::Unchanged;
        QTest::newRow("name of the other line") << u" BILDER"_s << TemplateRename::Duplicate;
        QTest::newRow("only blanks") << u"   "_s << TemplateRename::Empty;
        QTest::newRow("\"=\" in the name") << u"a=b"_s << TemplateRename::HasEquals;
        QTest::newRow("new name") << u"Briefe"_s << TemplateRename::Accepted;
    }
    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(TemplateRename, outcome);
        // Index 1, "Texte", is the line being renamed and takes part in the duplicate check
        // itself: "texte" clashes with it, while "Texte " equals it once trimmed and counts as
        // Unchanged.
        const QStringList templates{u"Bilder=*.png"_s, u"Texte=*.txt *.doc"_s};
        QCOMPARE(checkTemplateRename(templates, 1, typed), outcome);
    }

    void sortKeepsCaseInsensitiveOrder()
    {
        QStringList templates{u"b=*.b"_s, u"C=*.c"_s, u"A=*.a"_s};
        sortTemplates(templates);
        // By character codes "C" would come before "b"; ignoring case puts it last, where the
        // search for "c" finds it at index 2.
        QCOMPARE(templates, (QStringList{u"A=*.a"_s, u"b=*.b"_s, u"C=*.c"_s}));
        QCOMPARE(findTemplateName(templates, u"c"_s), 2);
        QCOMPARE(findTemplateName(templates, u"d"_s), -1);
    }
};

QTEST_GUILESS_MAIN(TestTemplateList)
#include "tst_templatelist.moc"
