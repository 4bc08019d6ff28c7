#pragma once

#include <QStyledItemDelegate>

// Draws list cells cut in the middle, so that a long path keeps its file name visible, and
// shows the whole text as a tool tip where a cell's text is cut (and no tool tip where it is
// not, so the tip never just repeats what can be read). Shared by the lists that show paths.
class CutTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Whether the cell's text needs more room than its cell gives it.
    bool isTextCut(const QStyleOptionViewItem &option, const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
