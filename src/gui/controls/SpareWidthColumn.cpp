#include "gui/controls/SpareWidthColumn.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>

SpareWidthColumn::SpareWidthColumn(QAbstractItemView *view, QHeaderView *header, int column)
    : QObject(view), m_view(view), m_header(header), m_column(column)
{
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_view->viewport()->installEventFilter(this);
    connect(m_header, &QHeaderView::sectionResized, this, &SpareWidthColumn::sectionResized);
}

void SpareWidthColumn::fit()
{
    int others = 0;
    for (int section = 0; section < m_header->count(); ++section)
        if (section != m_column && !m_header->isSectionHidden(section))
            others += m_header->sectionSize(section);
    const int spare = m_view->viewport()->width() - others;
    m_fitting = true;
    m_header->resizeSection(m_column, qMax(m_header->minimumSectionSize(), spare));
    m_fitting = false;
}

bool SpareWidthColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fit();
    return QObject::eventFilter(watched, event);
}

// A column the user (or the program) sized otherwise gives or takes the spare width; the
// column itself, sized by the user, keeps what the user gave it until the view is resized.
void SpareWidthColumn::sectionResized(int section)
{
    if (!m_fitting && section != m_column)
        fit();
}
