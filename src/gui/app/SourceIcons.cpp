/*
 * Supplies the icons of sources from Qt's file icon provider, with the theme's own icon for open
 * folders where there is one and a crossed-out variant for sources that are gone.
 */
#include "gui/app/SourceIcons.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QStyle>

namespace {

// Created at the first call and not at program start, because icons need an existing QApplication.
const QFileIconProvider &provider()
{
    static const QFileIconProvider instance;
    return instance;
}

// The base icon with a red cross over it: the source is gone.
QIcon crossedOut(const QIcon &base)
{
    QPixmap pixmap = base.pixmap(16, 16);
    // QPainter cannot draw on a null pixmap, so without a base icon the cross stands on a
    // transparent square.
    if (pixmap.isNull()) {
        pixmap = QPixmap(16, 16);
        pixmap.fill(Qt::transparent);
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 0, 0), 2.2));
    // The cross spans 7 to 15 of 16 pixels, the lower right, so the base icon stays recognisable.
    painter.drawLine(QPointF(7, 7), QPointF(15, 15));
    painter.drawLine(QPointF(15, 7), QPointF(7, 15));
    return QIcon(pixmap);
}

} // namespace

namespace SourceIcons {

QIcon folder(const QString &path)
{
    return provider().icon(QFileInfo(path));
}

QIcon openFolder(const QString &path)
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("folder-open"));
    return themed.isNull() ? folder(path) : themed;
}

QIcon file(const QString &path)
{
    return provider().icon(QFileInfo(path));
}

QIcon missingFolder()
{
    // Drawn once and kept, as it depends on no path.
    static const QIcon icon = crossedOut(provider().icon(QFileIconProvider::Folder));
    return icon;
}

QIcon missingFile()
{
    static const QIcon icon = crossedOut(provider().icon(QFileIconProvider::File));
    return icon;
}

} // namespace SourceIcons
