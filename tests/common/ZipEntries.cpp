/*
 * Splits stored names at their last slash: "Daten/a.txt" becomes Path "Daten/" and Name "a.txt".
 */
#include "common/ZipEntries.h"

std::vector<std::unique_ptr<TZipEntry>> zipEntriesOf(const QStringList &storedNames)
{
    std::vector<std::unique_ptr<TZipEntry>> entries;
    for (const QString &stored : storedNames) {
        auto entry = std::make_unique<TZipEntry>();
        // Without a slash this is -1, so Path stays empty.
        const qsizetype slash = stored.lastIndexOf(QLatin1Char('/'));
        entry->Path = stored.left(slash + 1);
        entry->Name = stored.mid(slash + 1);
        entries.push_back(std::move(entry));
    }
    return entries;
}
