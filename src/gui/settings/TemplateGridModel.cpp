/*
 * Presents a list of template lines owned by the caller as an editable table, splitting each line
 * into name and wildcards on reading. An edit goes through the check, which returns the whole new
 * line, and only then into the shared list. Code that changes the list directly has to call
 * reload() so that views notice.
 */
#include "gui/settings/TemplateGridModel.h"

#include "core/settings/TemplateList.h"

TemplateGridModel::TemplateGridModel(QStringList &lines, QObject *parent)
    : QAbstractTableModel(parent), m_lines(lines)
{}

void TemplateGridModel::reload()
{
    beginResetModel();
    endResetModel();
}

int TemplateGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int TemplateGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TemplateGridModel::data(const QModelIndex &index, int role) const
{
    // Rows are checked against the list as it is now, since the owner can shorten it before
    // calling reload().
    if (!index.isValid() || index.row() >= m_lines.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QString &line = m_lines.at(index.row());
    switch (index.column()) {
    case NameColumn:
        return templateName(line);
    case WildcardsColumn:
        return templateWildcards(line);
    // The button column has no text of its own; the dialog lays a push button over each cell.
    default:
        return {};
    }
}

bool TemplateGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() == ButtonColumn || !m_check)
        return false;
    const QString line = m_check(index.row(), index.column(), value.toString());
    if (line.isEmpty())
        return false;
    // An unchanged line counts as a successful edit but sends no signals, so it causes no sorting.
    if (line == m_lines.at(index.row()))
        return true;
    // The line is stored before the signals because the receiver of nameChanged sorts this list
    // and resets the model. That is also why nameChanged comes last: after it the index may stand
    // for another template.
    m_lines[index.row()] = line;
    emit dataChanged(index, index);
    if (index.column() == NameColumn)
        emit nameChanged(index.row());
    return true;
}

Qt::ItemFlags TemplateGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() != ButtonColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TemplateGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case WildcardsColumn:
        return QStringLiteral("Platzhalter");
    case ButtonColumn:
        return QStringLiteral("... auswählen");
    default:
        return {};
    }
}
