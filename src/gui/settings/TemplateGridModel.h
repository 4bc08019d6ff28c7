#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

// The grid of the templates dialog over its private list of "Name=wildcards" lines: columns
// "Name", "Platzhalter" and the button column "... auswählen".
class TemplateGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn,
        WildcardsColumn,
        ButtonColumn,
        ColumnCount
    };

    // (row, column, typed text) -> the line the edit gives, or an empty text when refused (the
    // check has told the user why).
    using EditCheck = std::function<QString(int row, int column, const QString &typed)>;

    TemplateGridModel(QStringList &lines, QObject *parent = nullptr);
    void setEditCheck(EditCheck check) { m_check = std::move(check); }
    // Shows the lines anew after the list changed as a whole.
    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A name was changed: the grid keeps its rows sorted by name.
    void nameChanged(int row);

private:
    QStringList &m_lines;
    EditCheck m_check;
};
