/*
 * Shows the entries of a zip archive as a sortable table with totals, and lets the user mark rows
 * by hand, by type or all at once. LoadContents() empties the table, has m_archive list the file
 * and fills the view through ShowContents(). The marks are the table's selection: marks() turns it
 * into one flag per row, the marking commands change the flags, and setMarks() puts them back in
 * one step and refreshes the text. The model hands out pointers to entries of m_archive, so rows
 * and pointers must be dropped before another archive is opened.
 */
#include "gui/contents/ContentsPage.h"

#include "core/contents/ContentsTableModel.h"
#include "core/contents/TZipArchiv.h"
#include "core/util/TextUtils.h"
#include "gui/contents/TDlgKommentar.h"
#include "gui/contents/TDlgSelectExt.h"
#include "gui/util/FileTypeCache.h"
#include "gui/util/WindowState.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_set>

namespace {

// Plain text keeps the label from guessing whether a value is markup.
QLabel *valueLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Types are compared in lower case, so "A.TXT" and "b.txt" count as the same type.
QString lowerExtension(const TZipEntry &entry)
{
    return entry.extension().toLower();
}

} // namespace

ContentsPage::ContentsPage(TZipArchiv &archive, QWidget *parent)
    : QWidget(parent), m_archive(archive)
{
    // The lambda captures nothing of the page, so the archive may keep it after the page is gone.
    m_archive.setFileTypeLookup([](const QString &extension, QString &description) {
        return FileTypeCache::shared().GetFileType(extension, description);
    });
    // Comes first because the buttons and the popup menu below are built from these actions.
    createActions();

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ausgewählt: "), this));
    TxtAusgewaehlt = valueLabel(QStringLiteral("TxtAusgewaehlt"), this);
    top->addWidget(TxtAusgewaehlt, 1);
    for (QAction *action : {AcInhExtrahieren, AcInhMarkTypen, AcInhKommentar}) {
        auto *button = new QToolButton(this);
        // The button takes its text and enabled state from the action, so the update methods need
        // to touch just the actions.
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setObjectName(QStringLiteral("Btn") + action->objectName());
        top->addWidget(button);
    }
    layout->addLayout(top);

    m_model = new ContentsTableModel(m_archive, this);
    // An index outside the icon list, such as -1, gives an empty value and the row shows no icon.
    m_model->setIconProvider([](int iconIndex) -> QVariant {
        const QList<QIcon> &icons = FileTypeCache::shared().SmallIcons();
        return iconIndex >= 0 && iconIndex < icons.size() ? QVariant(icons.at(iconIndex))
                                                          : QVariant();
    });
    LVInhalt = new QTableView(this);
    LVInhalt->setObjectName(QStringLiteral("LVInhalt"));
    LVInhalt->setModel(m_model);
    LVInhalt->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVInhalt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LVInhalt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The popup is opened from eventFilter() on the right mouse press; this keeps the view from
    // handling context menu events as well.
    LVInhalt->setContextMenuPolicy(Qt::PreventContextMenu);
    LVInhalt->setShowGrid(false);
    LVInhalt->setWordWrap(false);
    LVInhalt->setIconSize(QSize(16, 16));
    LVInhalt->verticalHeader()->hide();
    LVInhalt->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Leaves room for the 16 pixel icon when the font is small: a height of 12 gives max(18, 16) =
    // 18, a height of 20 gives 24.
    LVInhalt->verticalHeader()->setDefaultSectionSize(
        qMax(18, LVInhalt->fontMetrics().height() + 4));
    // Marks stay visible while the list has no focus.
    QPalette palette = LVInhalt->palette();
    palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                     palette.brush(QPalette::Active, QPalette::Highlight));
    palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     palette.brush(QPalette::Active, QPalette::HighlightedText));
    LVInhalt->setPalette(palette);
    QHeaderView *header = LVInhalt->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);

    // Starting widths by column. fitColumns() can widen some of them, restoreColumns() brings back
    // the user's, and the last one also stretches to fill the view.
    const QList<int> widths{200, 110, 80, 55, 85, 170, 100};
    for (int column = 0; column < widths.size(); ++column)
        header->resizeSection(column, widths.at(column));
    // Sorting is done by the page's own slot instead of the view's built-in sorting, because the
    // marks have to be carried over.
    connect(header, &QHeaderView::sectionClicked, this, &ContentsPage::LVInhaltColumnClick);
    // Must follow setModel(), which gives the view a new selection model; a connection to an
    // earlier one would no longer report anything.
    connect(LVInhalt->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ContentsPage::LVInhaltSelectItem);
    // Mouse events of a scrolling view arrive at its viewport, not at the view itself.
    LVInhalt->viewport()->installEventFilter(this);
    layout->addWidget(LVInhalt, 1);

    auto *bottom = new QHBoxLayout;
    // The label pointer is taken by reference, so the call fills the member that ShowContents()
    // and clear() use later.
    const auto addTotal = [this, bottom](const QString &caption, QLabel *&label,
                                         const QString &name) {
        bottom->addWidget(new QLabel(caption, this));
        label = valueLabel(name, this);
        bottom->addWidget(label);
        bottom->addSpacing(16);
    };
    addTotal(QStringLiteral("Dateien:"), TxtDateien, QStringLiteral("TxtDateien"));
    addTotal(QStringLiteral("Unkomprimiert:"), TxtUnkomprimiert,
             QStringLiteral("TxtUnkomprimiert"));
    addTotal(QStringLiteral("Komprimiert:"), TxtKomprimiert, QStringLiteral("TxtKomprimiert"));
    addTotal(QStringLiteral("Faktor:"), TxtFaktor, QStringLiteral("TxtFaktor"));
    bottom->addStretch(1);
    layout->addLayout(bottom);

    PMInhalt = new QMenu(this);
    PMInhalt->setObjectName(QStringLiteral("PMInhalt"));
    PMInhalt->addActions({AcInhExtrahierenNach, AcInhMarkTypen, AcInhMarkExt, AcInhUnmarkExt,
                          AcIhnMarkAlles, AcIhnUnmarkAlles, AcInhMarkUmdrehen});
    m_selectExt = new TDlgSelectExt(this);
    m_comment = new TDlgKommentar(this);
    // Needs the labels, the model, the view and the actions, so it ends the construction. It
    // leaves the page as it looks without an archive.
    clear();
}

ContentsPage::~ContentsPage() = default;

void ContentsPage::createActions()
{
    const auto make = [this](const QString &name, const QString &caption,
                             const QKeySequence &shortcut = {}) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        // Active while the focus is on this page, so the keys never mark a list that is hidden.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut works only for an action that belongs to a widget; adding it here makes the
        // page the widget whose focus counts.
        addAction(action);
        return action;
    };
    AcInhExtrahieren = make(QStringLiteral("AcInhExtrahieren"), QStringLiteral("&Extrahieren"));
    AcInhExtrahierenNach =
        make(QStringLiteral("AcInhExtrahierenNach"), QStringLiteral("Extrahieren &nach ..."));
    AcInhKommentar = make(QStringLiteral("AcInhKommentar"), QStringLiteral("&Kommentar"));
    AcInhMarkTypen =
        make(QStringLiteral("AcInhMarkTypen"), QStringLiteral("Markiere folgende Datei&typen ..."));
    AcInhMarkExt =
        make(QStringLiteral("AcInhMarkExt"), QStringLiteral("Markiere &Dateien gleichen Typs"));
    AcInhUnmarkExt = make(QStringLiteral("AcInhUnmarkExt"),
                          QStringLiteral("Markierung bei Dateien &gleichen Typs entfernen"));
    AcIhnMarkAlles = make(QStringLiteral("AcIhnMarkAlles"), QStringLiteral("&Alles markieren"),
                          QKeySequence(Qt::CTRL | Qt::Key_A));
    AcIhnUnmarkAlles =
        make(QStringLiteral("AcIhnUnmarkAlles"), QStringLiteral("A&lle Markierungen entfernen"),
             QKeySequence(Qt::CTRL | Qt::Key_K));
    AcInhMarkUmdrehen =
        make(QStringLiteral("AcInhMarkUmdrehen"), QStringLiteral("Markierung &umdrehen"),
             QKeySequence(Qt::CTRL | Qt::Key_U));
    // The button shows a shorter caption than the menu entry.
    AcInhMarkTypen->setIconText(QStringLiteral("Datei&typen"));

    connect(AcInhKommentar, &QAction::triggered, this, &ContentsPage::acInhKommentarExecute);
    connect(AcInhMarkTypen, &QAction::triggered, this, &ContentsPage::acInhMarkTypenExecute);
    connect(AcInhMarkExt, &QAction::triggered, this, [this] { markFocusedType(true); });
    connect(AcInhUnmarkExt, &QAction::triggered, this, [this] { markFocusedType(false); });
    // One flag per row, all set. setMarks() joins them to a single range, so marking a large
    // archive costs one selection range.
    connect(AcIhnMarkAlles, &QAction::triggered, this,
            [this] { setMarks(std::vector<char>(size_t(m_model->rowCount()), 1)); });
    connect(AcIhnUnmarkAlles, &QAction::triggered, this,
            [this] { setMarks(std::vector<char>(size_t(m_model->rowCount()), 0)); });
    // Each flag is turned round: 1, 0, 1 becomes 0, 1, 0. The focused row stays the same.
    connect(AcInhMarkUmdrehen, &QAction::triggered, this, [this] {
        std::vector<char> inverted = marks();
        for (char &mark : inverted)
            mark = !mark;
        setMarks(inverted);
    });
}

QList<QAction *> ContentsPage::menuActions() const
{
    // The fourth item is null and divides the list into two groups; a caller has to test for it
    // before using an item.
    return {AcInhExtrahieren, AcInhExtrahierenNach, AcInhKommentar,   nullptr,
            AcInhMarkTypen,   AcIhnMarkAlles,       AcIhnUnmarkAlles, AcInhMarkUmdrehen};
}

bool ContentsPage::LoadContents(const QString &archivePath)
{
    // A missing file also clears the remembered name, while a file that is there but cannot be
    // listed keeps it.
    if (!QFileInfo(archivePath).isFile()) {
        m_currentZipName.clear();
        clear();
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The cursor is restored on every return and on an exception; override cursors are stacked, so
    // each one set needs its own restore.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    m_currentZipName = archivePath;
    // The rows refer to the directory's entries, which the listing replaces.
    clear();
    const bool listed = m_archive.Open(archivePath);
    if (listed)
        ShowContents();
    else
        clear();
    return listed;
}

int ContentsPage::cellWidth(const QString &text) const
{
    // The cell as the style lays it out, margins and focus frame included.
    QStyleOptionViewItem option;
    option.initFrom(LVInhalt);
    option.font = LVInhalt->font();
    option.fontMetrics = LVInhalt->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    option.textElideMode = Qt::ElideNone;
    return LVInhalt->style()
        ->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), LVInhalt)
        .width();
}

void ContentsPage::fitColumns()
{
    QHeaderView *header = LVInhalt->horizontalHeader();
    // Columns are only made wider here, so a width the user chose is kept as long as it is large
    // enough.
    const auto widen = [header](int column, int needed) {
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    };
    // Every date has the user's formats with the widest month and time, whatever rows are shown.
    const QLocale locale;
    int dateWidth = 0;
    for (int month = 1; month <= 12; ++month) {
        // Day 28 exists in every month and has two digits, as have the parts of the time. All
        // twelve months are tried because a short date format may contain month names of different
        // widths.
        const QDateTime widest(QDate(2000, month, 28), QTime(23, 59, 59));
        dateWidth =
            qMax(dateWidth,
                 cellWidth(locale.toString(widest.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                           locale.toString(widest.time(), QLocale::ShortFormat)));
    }
    widen(ContentsTableModel::ColDate, dateWidth);
    // Names are as long as the archive has them; the list measures the rows near the top (at
    // most a thousand, so a large archive opens as fast). The name column grows only into the
    // room the other columns leave, so the path stays in view without scrolling sideways.
    int others = 0;
    for (int column = ContentsTableModel::ColDate; column < ContentsTableModel::ColPath; ++column)
        others += header->sectionSize(column);
    const int minimumPathWidth = 150;
    // With a view of 900 pixels and 500 taken by the other columns, names may use 900 - 500 - 150
    // = 250. In a view of 600 pixels the limit is -50, and widen() then leaves the column as it
    // is.
    const int nameLimit = LVInhalt->viewport()->width() - others - minimumPathWidth;
    // The cast is needed because QTableView declares this method protected, while it is public in
    // the base class.
    widen(ContentsTableModel::ColName,
          qMin(nameLimit, static_cast<QAbstractItemView *>(LVInhalt)->sizeHintForColumn(
                              ContentsTableModel::ColName)));
}

void ContentsPage::ShowContents()
{
    // Painting is held back until rows, widths and sort arrow fit together. The model is filled
    // before fitColumns(), which measures the names it finds there.
    LVInhalt->setUpdatesEnabled(false);
    m_model->ShowContents();
    fitColumns();
    showSortIndicator();
    TxtDateien->setText(QString::number(m_archive.EntryCount()));
    TxtKomprimiert->setText(SizeText(qint64(m_archive.TotalCompressed())));
    TxtUnkomprimiert->setText(SizeText(qint64(m_archive.TotalUncompressed())));
    TxtFaktor->setText(QString::number(m_archive.TotalFactor()) + QLatin1Char('%'));
    AcInhKommentar->setEnabled(m_archive.HasComment());
    // Called directly so that the text is right even if no selection signal came; without marks it
    // shows the size of the whole archive.
    LVInhaltSelectItem();
    LVInhalt->setUpdatesEnabled(true);
    updateExtractionActions();
    updateMarkingActions();
}

// Empties what is shown but leaves m_archive and m_currentZipName alone. The model goes first,
// since the action states below are taken from its row count.
void ContentsPage::clear()
{
    m_model->clear();
    TxtDateien->clear();
    TxtKomprimiert->clear();
    TxtUnkomprimiert->clear();
    TxtFaktor->clear();
    TxtAusgewaehlt->clear();
    AcInhKommentar->setEnabled(false);
    updateExtractionActions();
    updateMarkingActions();
}

void ContentsPage::setExtractionAvailable(bool available)
{
    m_extractionAvailable = available;
    updateExtractionActions();
}

void ContentsPage::updateExtractionActions()
{
    // Plain extraction needs rows but no marks, in line with the "Alles" shown when nothing is
    // marked; the action with a target needs at least one mark.
    AcInhExtrahieren->setEnabled(m_extractionAvailable && m_model->rowCount() > 0);
    AcInhExtrahierenNach->setEnabled(m_extractionAvailable &&
                                     LVInhalt->selectionModel()->hasSelection());
}

void ContentsPage::updateMarkingActions()
{
    // An empty list (no archive, an unreadable one, the page emptied during a run) has nothing
    // to mark, and the type dialog would show no line. The popup narrows down the two actions
    // of the focused row's type when it opens.
    const bool rows = m_model->rowCount() > 0;
    for (QAction *action : {AcInhMarkTypen, AcInhMarkExt, AcInhUnmarkExt, AcIhnMarkAlles,
                            AcIhnUnmarkAlles, AcInhMarkUmdrehen})
        action->setEnabled(rows);
}

int ContentsPage::sortColumn() const
{
    return m_model->sortColumn();
}

bool ContentsPage::sortDescending() const
{
    return m_model->sortDescending();
}

// Model and header keep the sort state separately, so a change to one has to be shown in the
// other.
void ContentsPage::setSortState(int column, bool descending)
{
    m_model->setSortState(column, descending);
    showSortIndicator();
}

void ContentsPage::restoreColumns(const QString &windowName)
{
    const ListSortState sort =
        RestoreListColumns(*LVInhalt->horizontalHeader(), windowName, LVInhalt->objectName());
    // Widths kept from an earlier session may be narrower than the user's formats need now.
    fitColumns();
    // A negative column means there is no sort state to bring back; the model then keeps its own.
    if (sort.column >= 0)
        setSortState(sort.column, sort.descending);
}

void ContentsPage::saveColumns(const QString &windowName) const
{
    // Window name and object name together form the key, as in restoreColumns(); renaming the
    // table would lose the stored widths.
    saveListColumns(*LVInhalt->horizontalHeader(), windowName, LVInhalt->objectName(),
                    {sortColumn(), sortDescending()});
}

void ContentsPage::showSortIndicator()
{
    QHeaderView *header = LVInhalt->horizontalHeader();
    const int column = m_model->sortColumn();
    // The header merely displays the order. Setting the arrow does not raise sectionClicked, so
    // this cannot lead back into LVInhaltColumnClick().
    header->setSortIndicatorShown(column != ContentsTableModel::NoSortColumn);
    header->setSortIndicator(column,
                             m_model->sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ContentsPage::LVInhaltColumnClick(int column)
{
    // The selection model would carry scattered marks through the sort one persistent index
    // per row (a second for 100,000 rows); taking the marks off and putting them back after is
    // linear.
    QItemSelectionModel *selection = LVInhalt->selectionModel();
    // Entries are remembered by address, because sorting changes their rows but not the entries.
    // Marks on rows 0 and 2 whose entries move to rows 5 and 1 come back as flags 5 and 1.
    const std::vector<const TZipEntry *> marked = markedEntries();
    const TZipEntry *focused = m_model->entryAt(LVInhalt->currentIndex().row());
    {
        // Without the blocker, taking the marks off would already recount them and show "Alles"
        // for a moment.
        const QSignalBlocker quiet(selection);
        selection->clear();
    }
    m_model->columnClick(column);
    showSortIndicator();
    // A set makes each lookup below constant on average; searching the vector for every row would
    // grow with rows times marks.
    const std::unordered_set<const TZipEntry *> markedSet(marked.cbegin(), marked.cend());
    std::vector<char> marks(size_t(m_model->rowCount()), 0);
    int focusedRow = -1;
    for (size_t row = 0; row < marks.size(); ++row) {
        const TZipEntry *entry = m_model->entryAt(int(row));
        marks[row] = markedSet.count(entry) ? 1 : 0;
        if (entry == focused)
            focusedRow = int(row);
    }
    if (focusedRow >= 0) {
        const QSignalBlocker quiet(selection);
        // clear() above also removed the current index, so the focus is put back on its entry.
        // NoUpdate moves it without marking the row.
        selection->setCurrentIndex(m_model->index(focusedRow, 0), QItemSelectionModel::NoUpdate);
    }
    // Also makes up for the blocked signals: it repaints the table and recounts the marks.
    setMarks(marks);
}

// Walks the selection ranges instead of asking for each row. In a list of six rows the ranges 1 to
// 2 and 4 to 4 give 0, 1, 1, 0, 1, 0.
std::vector<char> ContentsPage::marks() const
{
    std::vector<char> marked(size_t(m_model->rowCount()), 0);
    const QItemSelection selection = LVInhalt->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            marked[size_t(row)] = 1;
    }
    return marked;
}

// Replaces the whole selection. Expects one flag per row in the present order, so flags must not
// be kept across a sort or a reload.
void ContentsPage::setMarks(const std::vector<char> &marked)
{
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    for (size_t row = 0; row < marked.size();) {
        if (!marked[row]) {
            ++row;
            continue;
        }
        // Neighbouring marks are joined into one range to keep their number low: 0, 1, 1, 0, 1
        // gives rows 1 to 2 and 4 to 4. Each range reaches to the last column, so whole rows are
        // marked.
        size_t end = row;
        while (end + 1 < marked.size() && marked[end + 1])
            ++end;
        selection.append(
            QItemSelectionRange(m_model->index(int(row), 0), m_model->index(int(end), lastColumn)));
        row = end + 1;
    }
    // Clearing first keeps the selection model from comparing old and new ranges pair by pair,
    // which takes minutes for scattered marks in a large archive.
    QItemSelectionModel *model = LVInhalt->selectionModel();
    // The view does not hear of the change either while signals are blocked, hence the repaint and
    // the recount by hand at the end.
    const QSignalBlocker quiet(model);
    // Unlike clear(), this keeps the current index, so the focus survives a marking command.
    model->clearSelection();
    model->select(selection, QItemSelectionModel::Select);
    LVInhalt->viewport()->update();
    LVInhaltSelectItem();
}

// Changes just the rows that are accepted, to marked or unmarked; the others keep what they had.
void ContentsPage::markWhere(bool mark, const std::function<bool(const TZipEntry &)> &accepts)
{
    std::vector<char> marked = marks();
    for (size_t row = 0; row < marked.size(); ++row) {
        const TZipEntry *entry = m_model->entryAt(int(row));
        if (entry && accepts(*entry))
            marked[row] = mark;
    }
    setMarks(marked);
}

// In the order of the rows on screen. The pointers belong to the archive's listing and must not be
// used after another one is loaded.
std::vector<const TZipEntry *> ContentsPage::markedEntries() const
{
    std::vector<const TZipEntry *> entries;
    const std::vector<char> marked = marks();
    for (size_t row = 0; row < marked.size(); ++row) {
        if (marked[row])
            entries.push_back(m_model->entryAt(int(row)));
    }
    return entries;
}

void ContentsPage::LVInhaltSelectItem()
{
    // Without an archive the text stays empty. An archive that was listed with no entries still
    // has its name and goes on to show "Alles" with its total.
    if (m_model->rowCount() == 0 && m_currentZipName.isEmpty()) {
        TxtAusgewaehlt->clear();
        updateExtractionActions();
        return;
    }
    qsizetype count = 0;
    quint64 sum = 0;
    const QItemSelection selection = LVInhalt->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (const TZipEntry *entry = m_model->entryAt(row)) {
                ++count;
                sum += entry->Size;
            }
        }
    }
    // No marks stand for the whole archive. Two marked files of 100 and 50 bytes give a count of 2
    // and the size text for 150.
    if (count == 0)
        TxtAusgewaehlt->setText(
            QStringLiteral("Alles (= %1)").arg(SizeText(qint64(m_archive.TotalUncompressed()))));
    else
        TxtAusgewaehlt->setText(QStringLiteral("%1 (= %2)").arg(count).arg(SizeText(qint64(sum))));
    updateExtractionActions();
}

void ContentsPage::markFocusedType(bool mark)
{
    // The type comes from the focused row, which need not be marked itself. Without a focused row
    // nothing changes.
    const TZipEntry *focused = m_model->entryAt(LVInhalt->currentIndex().row());
    if (!focused)
        return;
    const QString extension = lowerExtension(*focused);
    markWhere(mark,
              [&extension](const TZipEntry &entry) { return lowerExtension(entry) == extension; });
}

void ContentsPage::acInhMarkTypenExecute()
{
    // Ends without a change when the archive has no types or the dialog is not confirmed. The
    // ticks are then read back from the archive's own list.
    if (m_archive.Extensions().isEmpty() || !m_selectExt->Execute(m_archive.Extensions()))
        return;
    // Looked up with lower case extensions below, so an entry of this set matches only if it is in
    // lower case.
    QSet<QString> ticked;
    for (const Extension &extension : std::as_const(m_archive.Extensions())) {
        if (extension.Ticked)
            ticked.insert(extension.Ext);
    }
    // Starts from no marks or from the present ones. With row 0 marked and row 2 of a ticked type,
    // the result is row 2 alone or rows 0 and 2.
    std::vector<char> marked =
        m_selectExt->unmarkOthers() ? std::vector<char>(size_t(m_model->rowCount()), 0) : marks();
    for (size_t row = 0; row < marked.size(); ++row) {
        const TZipEntry *entry = m_model->entryAt(int(row));
        if (entry && ticked.contains(lowerExtension(*entry)))
            marked[row] = 1;
    }
    setMarks(marked);
}

void ContentsPage::acInhKommentarExecute()
{
    m_comment->Execute(m_archive.Comment(), m_archive.ArchivePath());
}

bool ContentsPage::eventFilter(QObject *watched, QEvent *event)
{
    // The right press is consumed, since the view would otherwise replace the marks when an
    // unmarked row is hit. Other buttons keep the usual behaviour.
    if (watched == LVInhalt->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            LVInhaltMouseDown(mouse->position().toPoint(), mouse->modifiers());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContentsPage::LVInhaltMouseDown(const QPoint &position, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex under = LVInhalt->indexAt(position);
    if (under.isValid()) {
        QItemSelectionModel *selection = LVInhalt->selectionModel();
        // A plain right click adds the row to the marks and leaves the others; with Shift or Ctrl
        // it moves just the focus. Either way the row becomes the focused one, whose type the menu
        // acts on.
        if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
            selection->select(under, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(under, QItemSelectionModel::NoUpdate);
        // Lets the table show the new mark before the menu opens.
        QCoreApplication::processEvents();
    }
    // The states are set before exec(), which returns only after the menu has closed. A click
    // below the last row opens the menu as well, for the row focused before.
    PMInhaltPopup();
    PMInhalt->exec(LVInhalt->viewport()->mapToGlobal(position));
}

void ContentsPage::PMInhaltPopup()
{
    const bool focused = m_model->entryAt(LVInhalt->currentIndex().row()) != nullptr;
    AcInhMarkExt->setEnabled(focused);
    qsizetype marked = 0;
    // Counts rows by the height of the ranges: rows 3 to 5 and row 8 make 3 + 1 = 4.
    for (const QItemSelectionRange &range : LVInhalt->selectionModel()->selection())
        marked += range.height();
    // Removing marks by type is offered from two marked rows on, and needs a focused row to take
    // the type from.
    AcInhUnmarkExt->setEnabled(focused && marked > 1);
}
