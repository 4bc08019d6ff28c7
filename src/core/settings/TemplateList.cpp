/*
 * Keeps a list of "Name=wildcards" lines in collation order and checks what may enter it. Text
 * from the settings is split, cleaned line by line, checked for a name already used and then
 * inserted at its place. Insertion compares whole lines by collator, while name lookup compares
 * only the part before "=" and uses plain case folding. The binary search in addTemplate relies on
 * the order that sortTemplates can restore after a line was changed in place.
 */
#include "core/settings/TemplateList.h"

#include "core/util/Collation.h"
#include "core/util/TextUtils.h"

#include <algorithm>

namespace {

const QChar NameEnd = QLatin1Char('=');

// A control character inside a name or a wildcard list shows as nothing or as a box and
// splits no pattern; as a blank it is visible and separates patterns as the user meant.
QString withoutControls(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return trimmedOfControls(result);
}

} // namespace

bool addTemplate(QStringList &templates, const QString &line)
{
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    // Needs the list sorted by this same comparison. With "Texte=*.txt" present, "texte=*.txt" is
    // refused, but "Texte=*.md" goes in, since names alone are not compared here.
    const auto position = std::lower_bound(
        templates.begin(), templates.end(), line,
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    if (position != templates.end() && collator.compare(*position, line) == 0)
        return false;
    templates.insert(position, line);
    return true;
}

void setTemplatesFromText(QStringList &templates, const QString &text)
{
    templates.clear();
    for (const QString &line : textToLines(text)) {
        const std::optional<QString> valid = validTemplateLine(line);
        // The first of two lines with one name wins, as a lookup by name would find it.
        if (valid && findTemplateName(templates, templateName(*valid)) < 0)
            addTemplate(templates, *valid);
    }
}

QString templateName(const QString &line)
{
    // Only the first "=" splits: "A=b=c" has the name "A" and the wildcards "b=c".
    const qsizetype end = line.indexOf(NameEnd);
    return end < 0 ? line : line.left(end);
}

QString templateWildcards(const QString &line)
{
    const qsizetype end = line.indexOf(NameEnd);
    return end < 0 ? QString() : line.mid(end + 1);
}

QString templateLine(const QString &name, const QString &wildcards)
{
    return name + NameEnd + wildcards;
}

std::optional<QString> validTemplateLine(const QString &line)
{
    if (!line.contains(NameEnd))
        return std::nullopt;
    const QString name = withoutControls(templateName(line));
    const QString wildcards = withoutControls(templateWildcards(line));
    // Tested after the cleaning, so "Texte= " fails just as "Texte=" does.
    if (name.isEmpty() || wildcards.isEmpty())
        return std::nullopt;
    return templateLine(name, wildcards);
}

int findTemplateName(const QStringList &templates, const QString &name)
{
    // A linear scan, because the list is ordered by collation of whole lines, not by this
    // comparison.
    for (int i = 0; i < templates.size(); ++i) {
        if (templateName(templates.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void sortTemplates(QStringList &templates)
{
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    std::stable_sort(templates.begin(), templates.end(), [&collator](const auto &a, const auto &b) {
        return collator.compare(a, b) < 0;
    });
}

TemplateRename checkTemplateRename(const QStringList &templates, int row, const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return TemplateRename::Empty;
    if (name.contains(NameEnd))
        return TemplateRename::HasEquals;
    // Tested before the lookup, which would find the row's own name: on row "Texte=*.txt", "Texte"
    // is unchanged, "texte" a duplicate.
    if (row >= 0 && row < templates.size() && templateName(templates.at(row)) == name)
        return TemplateRename::Unchanged;
    return findTemplateName(templates, name) >= 0 ? TemplateRename::Duplicate
                                                  : TemplateRename::Accepted;
}
