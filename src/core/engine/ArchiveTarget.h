#pragma once

#include <QString>

struct TArchiveJob;

// Why an archive job cannot be written where it names, in German; empty when it can. A zip
// name is a plain file name: one with "/" or a ".." part would write outside the target folder,
// and a target folder that is empty or relative would write wherever the program was started.
QString ArchiveTargetProblem(const TArchiveJob &archiveJob);

// Makes sure the folder exists, creating missing parents; the German reason when it cannot
// ("Der Ordner ... kann nicht angelegt werden: Keine Berechtigung."), empty on success.
QString EnsureTargetFolder(const QString &folder);
