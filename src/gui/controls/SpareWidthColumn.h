#pragma once

#include <QObject>

class QAbstractItemView;
class QHeaderView;

// Lets one column of a list take the width the other columns leave, while every column,
// that one too, can still be widened or narrowed by the user (a stretched column of
// QHeaderView cannot). Widening a column beyond the view gives a horizontal scroll bar.
class SpareWidthColumn : public QObject
{
    Q_OBJECT

public:
    // Owned by the view; the view's header must be horizontal.
    SpareWidthColumn(QAbstractItemView *view, QHeaderView *header, int column);

    // Gives the column the spare width now (after the other columns got their widths).
    void fit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sectionResized(int section);

    QAbstractItemView *m_view;
    QHeaderView *m_header;
    int m_column;
    bool m_fitting = false;
};
