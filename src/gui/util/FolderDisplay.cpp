#include "gui/util/FolderDisplay.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr int QueryTimeoutMs = 3000;

// Whether the desktop names a program for folders. The opener itself reports success as soon as
// it started, even when it then finds nothing to open the folder with.
bool folderHandlerExists()
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true; // nothing to ask: leave the answer to the opener
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("inode/directory")});
    if (!process.waitForFinished(QueryTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return true;
    }
    return process.exitCode() == 0 && !process.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool showFolderInFileManager(const QString &folder)
{
    return folderHandlerExists() && QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QString folderNotShownText()
{
    return QStringLiteral("Der Ordner \"%s\" kann nicht angezeigt werden: Es ist kein "
                          "Dateimanager eingerichtet, der Ordner öffnet.");
}
