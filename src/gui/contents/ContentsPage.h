#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class ContentsTableModel;
class QAction;
class QLabel;
class QMenu;
class QTableView;
class TDlgKommentar;
class TDlgSelectExt;
class TZipArchiv;
struct TZipEntry;

// The page "Aktueller Inhalt": the entries of the archive directory with their dates, sizes and
// types, marking by hand, by type, all, none or inverted, what the marked entries add up to, the
// totals and the archive comment. A row is marked when it is selected.
class ContentsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ContentsPage(TZipArchiv &archive, QWidget *parent = nullptr);
    ~ContentsPage() override;

    // Lists the archive and shows it; false when the file is missing or no readable zip archive
    // (the page is then empty and CurrentZipName() empty for a missing file). Reports nothing.
    bool LoadContents(const QString &archivePath);
    // Fills the page from the directory as it is now.
    void ShowContents();
    // Empties the page before the directory is listed anew elsewhere (a run, a verification).
    void clear();
    const QString &CurrentZipName() const { return m_currentZipName; }
    void setCurrentZipName(const QString &path) { m_currentZipName = path; }

    // The actions of the menu "Aktueller &Inhalt", in its order; nullptr stands for a separator.
    QList<QAction *> menuActions() const;
    // The extraction actions stay disabled until extraction is available; then "&Extrahieren"
    // is enabled with rows and "Extrahieren &nach ..." with marked rows.
    void setExtractionAvailable(bool available);
    QAction *extractAction() const { return AcInhExtrahieren; }
    QAction *extractToAction() const { return AcInhExtrahierenNach; }
    // The marked entries in row order.
    std::vector<const TZipEntry *> markedEntries() const;

    // The sort state the window state store keeps.
    int sortColumn() const;
    bool sortDescending() const;
    void setSortState(int column, bool descending);
    // Column widths and sort state of the list, kept with the window's state.
    void restoreColumns(const QString &windowName);
    void saveColumns(const QString &windowName) const;

    // Marks every row whose entry the predicate accepts (or unmarks them), in one selection
    // change.
    void markWhere(bool mark, const std::function<bool(const TZipEntry &)> &accepts);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void LVInhaltColumnClick(int column);
    void LVInhaltSelectItem();
    void LVInhaltMouseDown(const QPoint &position, Qt::KeyboardModifiers modifiers);
    void PMInhaltPopup();
    void acInhMarkTypenExecute();
    void acInhKommentarExecute();
    void markFocusedType(bool mark);
    void updateExtractionActions();
    // The marking actions need rows to work on.
    void updateMarkingActions();
    void showSortIndicator();
    // Widens the date column to the user's formats and the name column to the names shown, so
    // that neither is cut off; a column the user made wider stays so.
    void fitColumns();
    int cellWidth(const QString &text) const;
    // The marks of all rows, in row order, and setting them all at once.
    std::vector<char> marks() const;
    void setMarks(const std::vector<char> &marks);

    TZipArchiv &m_archive;
    ContentsTableModel *m_model = nullptr;
    QString m_currentZipName;
    bool m_extractionAvailable = false;
    TDlgSelectExt *m_selectExt = nullptr;
    TDlgKommentar *m_comment = nullptr;

    // Found by their names as object names.
    QTableView *LVInhalt = nullptr;
    QMenu *PMInhalt = nullptr;
    QLabel *TxtAusgewaehlt = nullptr;
    QLabel *TxtDateien = nullptr;
    QLabel *TxtUnkomprimiert = nullptr;
    QLabel *TxtKomprimiert = nullptr;
    QLabel *TxtFaktor = nullptr;
    QAction *AcInhExtrahieren = nullptr;
    QAction *AcInhExtrahierenNach = nullptr;
    QAction *AcInhKommentar = nullptr;
    QAction *AcInhMarkTypen = nullptr;
    QAction *AcInhMarkExt = nullptr;
    QAction *AcInhUnmarkExt = nullptr;
    QAction *AcIhnMarkAlles = nullptr;
    QAction *AcIhnUnmarkAlles = nullptr;
    QAction *AcInhMarkUmdrehen = nullptr;
};
