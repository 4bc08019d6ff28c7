#pragma once

#include <QString>
#include <QStringList>

// The entries of one archive folder, from which a folder source can be derived.
struct TQuellInfos
{
    QString Path;          // the Path the grouped entries share (may be empty)
    QStringList Wildcards; // "*" plus each extension, sorted and unique without regard to case
    QString FirstName;     // Name of the entry that created the group
};
