/*
 * Shortens cell texts in the middle and decides on hovering whether a tool tip is needed. Painting
 * and measuring both go through initStyleOption, so the check sees the same text and font that the
 * cell is drawn with.
 */
#include "gui/controls/CutTextDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

void CutTextDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideMiddle;
}

bool CutTextDelegate::isTextCut(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option passed in is const and lacks the index's text, so a copy is filled in.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (cell.text.isEmpty())
        return false;
    const QWidget *widget = cell.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    // The style keeps a margin on either side of the text inside its rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // With a rectangle 100 wide and a margin of 3, 94 remain: a text 95 wide counts as cut, one 94
    // wide does not.
    return cell.fontMetrics.horizontalAdvance(cell.text) > textRect.width() - 2 * margin;
}

bool CutTextDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString own = index.data(Qt::ToolTipRole).toString();
    // A tool tip the model supplies itself takes precedence.
    if (!own.isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (isTextCut(option, index))
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view,
                           option.rect);
    else
        QToolTip::hideText();
    // Handled either way; hiding also removes a tip left over from another cell.
    return true;
}
