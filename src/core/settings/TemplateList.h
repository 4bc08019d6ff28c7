#pragma once

#include <QString>
#include <QStringList>

// The wildcard templates ("Name=wildcards") are kept sorted without regard to case and free of
// lines that differ only in case; these functions keep that order for every change but removal.

// Inserts the line at its sorted place; a line already present (compared without regard to
// case) leaves the list unchanged. Returns whether the line was added.
bool AddTemplate(QStringList &templates, const QString &line);
// Replaces the list by the lines of the text (CR, LF or CR LF), sorted and without duplicates.
// Empty lines are left out: they would show up as a template without name or wildcards.
void SetTemplatesFromText(QStringList &templates, const QString &text);
