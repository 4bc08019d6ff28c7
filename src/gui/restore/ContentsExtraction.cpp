#include "gui/restore/ContentsExtraction.h"

#include "core/contents/TZipArchiv.h"
#include "gui/contents/ContentsPage.h"
#include "gui/restore/ExtractionWindows.h"

#include <QAction>
#include <QMenu>

namespace {

QStringList markedNames(const ContentsPage &page)
{
    QStringList names;
    for (const TZipEntry *entry : page.markedEntries())
        names.append(entry->storedName());
    return names;
}

} // namespace

void connectExtraction(ContentsPage &page, ExtractionWindows &windows, ActionGuard guard)
{
    // The settings that name the folder load after the windows are made and may change at any
    // time: the caption is brought up to date whenever a menu that shows it opens.
    const auto refreshCaption = [&page] {
        page.extractToAction()->setText(ExtractionWindows::extractToCaption());
    };
    refreshCaption();
    for (QObject *shownIn : page.extractToAction()->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(shownIn))
            QObject::connect(menu, &QMenu::aboutToShow, &page, refreshCaption);
    }
    QObject::connect(page.extractAction(), &QAction::triggered, &page,
                     [&page, &windows, guard, refreshCaption] {
                         guard([&page, &windows, refreshCaption] {
                             // The caption follows the dialog's target even when the restore then
                             // fails.
                             try {
                                 if (windows.AcInhExtrahierenExecute(ZipArchiv().ArchivePath(),
                                                                     markedNames(page)))
                                     refreshCaption();
                             } catch (...) {
                                 refreshCaption();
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
