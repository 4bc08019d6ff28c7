/*
 * Feeds a table view with one row per pattern of the survey: a check box with icon, a description
 * and a file count. The rows live in the shared survey; the model keeps only their looks, fetched
 * in reload(). Reads go straight to the survey, and a click on a check box goes through setData()
 * back into it, after which checksChanged() tells the owner. Whoever loads the survey anew has to
 * call reload() before the view reads again, because row count and looks date from the last
 * reload.
 */
#include "gui/settings/FileTypeListModel.h"

namespace {

// ColumnCount has to stay last, as its value is the number of columns. TDlgSelectTyps sets its
// column widths by these positions, 0 to 2.
enum Column
{
    PatternColumn,
    DescriptionColumn,
    CountColumn,
    ColumnCount
};

} // namespace

FileTypeListModel::FileTypeListModel(FileTypeSurvey &survey, QObject *parent)
    : QAbstractTableModel(parent), m_survey(survey)
{}

void FileTypeListModel::reload()
{
    beginResetModel();
    m_looks.clear();
    for (const FileTypeRow &row : m_survey.rows()) {
        // The type of a pattern is that of the pattern without its first character, "*".
        const QString extension = row.pattern.mid(1);
        // Without a lookup the row gets an empty look, so m_looks still has one entry per row,
        // which rowCount() relies on. For "*.txt" the lookup is asked for ".txt".
        m_looks.push_back(m_lookup ? m_lookup(extension) : FileTypeLook{});
    }
    endResetModel();
}

void FileTypeListModel::refreshChecks()
{
    // With no rows the last index would be row -1, so nothing is sent. A reset would cost the view
    // its selection; dataChanged() keeps it.
    if (!m_looks.empty())
        emit dataChanged(index(0, PatternColumn), index(rowCount() - 1, PatternColumn),
                         {Qt::CheckStateRole});
}

int FileTypeListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat table and has no children.
    return parent.isValid() ? 0 : int(m_looks.size());
}

int FileTypeListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileTypeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_looks.size())
        return {};
    const FileTypeRow &row = m_survey.rows().at(size_t(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == PatternColumn)
            return row.pattern;
        if (index.column() == DescriptionColumn)
            return look(index.row()).description;
        return QString::number(row.count);
    case Qt::DecorationRole:
        return index.column() == PatternColumn ? QVariant(look(index.row()).icon) : QVariant();
    case Qt::CheckStateRole:
        return index.column() == PatternColumn ? QVariant(row.checked ? Qt::Checked : Qt::Unchecked)
                                               : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == CountColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                             : QVariant();
    default:
        return {};
    }
}

bool FileTypeListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != PatternColumn || !index.isValid())
        return false;
    // Any state other than Qt::Checked unchecks the row.
    m_survey.setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Sent only for changes made through the model; refreshChecks() doesn't send it, so its caller
    // updates whatever depends on the checks.
    emit checksChanged();
    return true;
}

Qt::ItemFlags FileTypeListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == PatternColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant FileTypeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole && section == CountColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case PatternColumn:
        return QStringLiteral("Dateiendung");
    case DescriptionColumn:
        return QStringLiteral("Dateityp");
    case CountColumn:
        return QStringLiteral("Dateien");
    default:
        return {};
    }
}
