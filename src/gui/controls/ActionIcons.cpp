/*
 * Supplies action icons from the desktop theme or from pictures painted here. Both public
 * functions end in drawnIcon when no theme picture is used; it asks drawingFor for the function
 * that belongs to the name and runs it once on a fresh transparent pixmap. The drawings are put
 * together from shared helpers, each of which sets its own pen and brush, so they can be combined
 * in any order. Later shapes cover earlier ones.
 */
#include "gui/controls/ActionIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// The coordinates below are written for this size. Changing the constant alone does not scale the
// drawings: a smaller value cuts them off, a larger one leaves an empty margin.
constexpr int IconSize = 32; // drawn on a 32 x 32 grid, scaled down by the views

const QColor Ink(0x2e, 0x34, 0x36);
const QColor Paper(0xfa, 0xfa, 0xf7);
const QColor FolderYellow(0xe8, 0xb9, 0x3c);
const QColor DiskBlue(0x34, 0x65, 0xa4);
const QColor AddGreen(0x4e, 0x9a, 0x06);
const QColor RemoveRed(0xcc, 0x00, 0x00);

// A sheet whose top right corner is cut off from (20, 3) to (26, 9); the polyline at the end adds
// the fold as two unfilled strokes.
void page(QPainter &p)
{
    QPainterPath sheet;
    sheet.moveTo(7, 3);
    sheet.lineTo(20, 3);
    sheet.lineTo(26, 9);
    sheet.lineTo(26, 29);
    sheet.lineTo(7, 29);
    sheet.closeSubpath();
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Paper);
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF({QPointF(20, 3), QPointF(20, 9), QPointF(26, 9)}));
}

// The darker back with its tab comes first, so that the front covers its lower part. Open, the
// front is a slanted shape reaching out to x = 31; closed, it is a plain rectangle.
void folder(QPainter &p, bool open)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(FolderYellow.darker(115));
    p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(12, 7), QPointF(15, 10), QPointF(29, 10),
                             QPointF(29, 27), QPointF(3, 27)}));
    p.setBrush(FolderYellow);
    if (open)
        p.drawPolygon(
            QPolygonF({QPointF(7, 14), QPointF(31, 14), QPointF(27, 27), QPointF(3, 27)}));
    else
        p.drawRect(QRectF(3, 13, 26, 14));
}

// The body has to be painted first, because both smaller rectangles lie inside it: one starts at
// its top edge (y = 4), the other ends at its bottom edge (y = 28).
void disk(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
    p.setBrush(Paper);
    p.drawRect(QRectF(9, 4, 14, 9));
    p.setBrush(Ink);
    p.drawRect(QRectF(10, 19, 12, 9));
}

// Flat caps end the strokes exactly at the box. A box at (17, 17) of size 12 gives two bars of
// length 12 that cross at (23, 23).
void plusSign(QPainter &p, const QRectF &box)
{
    p.setPen(QPen(AddGreen, 4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
}

void pen(QPainter &p)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(0xf5, 0x79, 0x00));
    p.drawPolygon(QPolygonF(
        {QPointF(16, 30), QPointF(18, 24), QPointF(29, 13), QPointF(32, 16), QPointF(21, 27)}));
}

// Each own icon as a drawing on the 32 x 32 grid.
std::function<void(QPainter &)> drawingFor(const QString &name)
{
    // Names are compared exactly, including case, and the first match returns.
    if (name == QLatin1String("document-new"))
        return [](QPainter &p) {
            page(p);
            plusSign(p, QRectF(17, 17, 12, 12));
        };
    if (name == QLatin1String("document-open")) // a page coming out of an open folder
        return [](QPainter &p) {
            // The save and restore pair keeps the shrinking from reaching the folder. The shift is
            // set before the scale and so counts in unscaled units: the page corner (7, 3) lands
            // at x = 8 + 0.65 * 7 = 12.55, y = -1 + 0.65 * 3 = 0.95. The folder then hides the
            // lower part of the page.
            p.save();
            p.translate(8, -1);
            p.scale(0.65, 0.65);
            page(p);
            p.restore();
            folder(p, true);
        };
    if (name == QLatin1String("document-save"))
        return [](QPainter &p) { disk(p, DiskBlue); };
    if (name == QLatin1String("document-save-as"))
        return [](QPainter &p) {
            disk(p, DiskBlue.lighter(130));
            pen(p);
        };
    if (name == QLatin1String("folder-new"))
        return [](QPainter &p) {
            folder(p, false);
            plusSign(p, QRectF(18, 15, 11, 11));
        };
    // The name is captured by value, so the returned function does not depend on the caller's
    // string.
    if (name == QLatin1String("folder") || name == QLatin1String("folder-open"))
        return [name](QPainter &p) { folder(p, name == QLatin1String("folder-open")); };
    if (name == QLatin1String("list-add"))
        return [](QPainter &p) { plusSign(p, QRectF(6, 6, 20, 20)); };
    if (name == QLatin1String("list-remove") || name == QLatin1String("edit-delete"))
        return [](QPainter &p) {
            p.setPen(QPen(RemoveRed, 5, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(6, 16), QPointF(26, 16));
        };
    if (name == QLatin1String("media-playback-start"))
        return [](QPainter &p) {
            p.setPen(QPen(Ink, 1.5));
            p.setBrush(AddGreen);
            p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(27, 16), QPointF(8, 27)}));
        };
    if (name == QLatin1String("media-seek-forward"))
        return [](QPainter &p) {
            p.setPen(QPen(Ink, 1.5));
            p.setBrush(AddGreen);
            p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(16, 16), QPointF(3, 26)}));
            // Starts at x = 16, where the tip of the first triangle ends.
            p.drawPolygon(QPolygonF({QPointF(16, 6), QPointF(29, 16), QPointF(16, 26)}));
        };
    if (name == QLatin1String("application-exit"))
        return [](QPainter &p) {
            p.setPen(QPen(Ink, 1.5));
            p.setBrush(QColor(0x8f, 0x59, 0x02));
            p.drawRect(QRectF(5, 3, 14, 26));
            p.setPen(QPen(RemoveRed, 3.5, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(14, 16), QPointF(29, 16));
            p.drawPolyline(QPolygonF({QPointF(24, 10), QPointF(29, 16), QPointF(24, 22)}));
        };
    // An unknown name gets the plain page. The result is thus never an empty function, which would
    // throw when called.
    return [](QPainter &p) { page(p); };
}

QIcon drawnIcon(const QString &name)
{
    QPixmap pixmap(IconSize, IconSize);
    // A new pixmap has undefined contents; without this, the parts not drawn on could show
    // arbitrary pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawingFor(name)(painter);
    // Painting has to be finished before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// A desktop session's icon theme gives the action icons; without one (a bare window manager)
// the drawn ones stand in. Adwaita is deliberately not made the fallback theme here: Qt would
// then also take the dialogs' standard button icons from it, but only for the dialogs created
// after its next icon lookup, and two dialogs side by side would look different.
QIcon actionIcon(const QString &themeName)
{
    // Asked first because a theme without the name would give an empty icon.
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return drawnIcon(themeName);
}

QIcon drawnActionIcon(const QString &themeName)
{
    return drawnIcon(themeName);
}
