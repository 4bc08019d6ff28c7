/*
 * Presents a list of files as a read-only table of name, size and time of last change. The model
 * owns its list: setFiles() swaps in a whole new one, and data() formats the cells from it on
 * demand.
 */
#include "gui/settings/SurveyFilesModel.h"

#include <QLocale>

namespace {

// ColumnCount has to stay last, as it serves as the number of columns.
enum Column
{
    NameColumn,
    SizeColumn,
    ModifiedColumn,
    ColumnCount
};

} // namespace

void SurveyFilesModel::setFiles(std::vector<SurveyFile> files)
{
    // The swap sits between the two reset calls, so views drop their old indexes and ask for the
    // row count again; an empty list clears the table.
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
}

int SurveyFilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

int SurveyFilesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SurveyFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_files.size())
        return {};
    const SurveyFile &file = m_files.at(size_t(index.row()));
    // Alignment is answered before the next test turns away every role but the display text.
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return surveyFileLabel(file);
    case SizeColumn:
        return surveyFileSizeText(file.size);
    // The braces confine the local variable, since a jump to the default label must not cross its
    // initialization. A German locale gives the form dd.MM.yy HH:mm.
    case ModifiedColumn: {
        const QLocale locale;
        return QString(locale.toString(file.modified.date(), QLocale::ShortFormat) +
                       QLatin1Char(' ') +
                       locale.toString(file.modified.time(), QLocale::ShortFormat));
    }
    default:
        return {};
    }
}

QVariant SurveyFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole && section == SizeColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Dateiname");
    case SizeColumn:
        return QStringLiteral("Größe");
    case ModifiedColumn:
        return QStringLiteral("Geändert am");
    default:
        return {};
    }
}
