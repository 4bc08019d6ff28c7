#include "gui/restore/ContentsExtraction.h"

#include "core/contents/TZipArchiv.h"
#include "gui/contents/ContentsPage.h"
#include "gui/restore/ExtractionWindows.h"

#include <QAction>

namespace {

QStringList markedNames(const ContentsPage &page)
{
    QStringList names;
    for (const TZipEntry *entry : page.markedEntries())
        names.append(entry->StoredName());
    return names;
}

} // namespace

void connectExtraction(ContentsPage &page, ExtractionWindows &windows, ActionGuard guard)
{
    page.extractToAction()->setText(ExtractionWindows::ExtractToCaption());
    QObject::connect(page.extractAction(), &QAction::triggered, &page, [&page, &windows, guard] {
        guard([&page, &windows] {
            // The caption follows the dialog's target even when the restore then fails.
            const auto updateCaption = [&page] {
                page.extractToAction()->setText(ExtractionWindows::ExtractToCaption());
            };
            try {
                if (windows.AcInhExtrahierenExecute(ZipArchiv().ArchivePath(), markedNames(page)))
                    updateCaption();
            } catch (...) {
                updateCaption();
                throw;
            }
        });
    });
    QObject::connect(page.extractToAction(), &QAction::triggered, &page, [&page, &windows, guard] {
        guard([&page, &windows] {
            windows.AcInhExtrahierenNachExecute(ZipArchiv().ArchivePath(), markedNames(page));
        });
    });
    page.setExtractionAvailable(true);
}
