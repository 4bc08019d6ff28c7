#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The wildcard templates ("Name=wildcards") are kept sorted without regard to case and free of
// lines that differ only in case; these functions keep that order for every change but removal.

// Inserts the line at its sorted place; a line already present (compared without regard to
// case) leaves the list unchanged. Returns whether the line was added.
bool addTemplate(QStringList &templates, const QString &line);
// Replaces the list by the valid template lines of the text (CR, LF or CR LF), sorted, each
// name once. A hand-edited text may hold lines no template dialog would write; those are made
// valid or left out (see ValidTemplateLine), so that no dialog shows or saves them.
void setTemplatesFromText(QStringList &templates, const QString &text);

// The name is the text before the first "=", the wildcards everything after it.
QString templateName(const QString &line);
QString templateWildcards(const QString &line);
QString templateLine(const QString &name, const QString &wildcards);

// The line with name and wildcards trimmed and control characters (tabs, escapes) turned into
// blanks; nothing when the line has no "=", or its name or wildcards are empty.
std::optional<QString> validTemplateLine(const QString &line);

// Index of the line whose name equals the name without regard to case; -1 when there is none.
int findTemplateName(const QStringList &templates, const QString &name);
// Sorts by whole line without regard to case, as the settings keep the list.
void sortTemplates(QStringList &templates);

// What becomes of a name typed over the name of one line.
enum class TemplateRename
{
    Accepted,  // the line takes the trimmed name
    Unchanged, // the trimmed name is the old one exactly: nothing to do
    Empty,     // refused: a template needs a name
    HasEquals, // refused: "=" ends the name in the stored line, so it cannot be part of one
    Duplicate, // refused: the name is used, by another line or (in other case) by this one
};
TemplateRename checkTemplateRename(const QStringList &templates, int row, const QString &typed);
