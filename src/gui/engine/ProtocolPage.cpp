/*
 * Builds a page that shows the summary of a run above a table of its protocol entries. The rows
 * come from a table model over a protocol list the page only refers to; a proxy between model and
 * view turns the model's plain colour and style roles into Qt's brushes, fonts and alignment.
 * Header clicks go to the model, which holds the sort state, and the header's arrow is then set
 * from it. Refilling the list shows up only after clear() or loadProtocol() has made the model
 * read it again.
 */
#include "gui/engine/ProtocolPage.h"

#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTableModel.h"
#include "core/engine/ProtocolTexts.h"
#include "core/engine/TProtocolEntry.h"
#include "gui/controls/CutTextDelegate.h"
#include "gui/controls/SpareWidthColumn.h"
#include "gui/util/WindowState.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPalette>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

namespace {

// Verification cells given plain white stand for the list's own background, so that they stay
// readable on a dark palette.
constexpr QRgb ListBackground = 0xFFFFFF;
constexpr QRgb DimmedText = 0x808080;

// Turns the plain colour values of the protocol model into what the view paints with. The
// coloured cells keep their colours (their text is chosen for them); a cell meant to look like
// the list takes the view's palette, so that it stays readable on a dark one.
class ProtocolStyleProxy : public QIdentityProxyModel
{
public:
    ProtocolStyleProxy(const QWidget &view, QObject *parent)
        : QIdentityProxyModel(parent), m_view(view)
    {}

    // Answers the paint roles from the model's own roles and passes everything else through. An
    // empty QVariant leaves the choice to the view, so its own background or font applies.
    QVariant data(const QModelIndex &index, int role) const override
    {
        switch (role) {
        case Qt::BackgroundRole:
            return listLike(index) ? QVariant()
                                   : colour(index, ProtocolTableModel::BackgroundRgbRole);
        case Qt::ForegroundRole:
            if (listLike(index)) {
                // Read anew on each call, so a changed palette takes effect with the next repaint.
                const QPalette &palette = m_view.palette();
                return rgbOf(index, ProtocolTableModel::TextRgbRole) == DimmedText
                           ? palette.color(QPalette::PlaceholderText)
                           : palette.color(QPalette::Text);
            }
            return colour(index, ProtocolTableModel::TextRgbRole);
        case Qt::FontRole: {
            const bool bold =
                QIdentityProxyModel::data(index, ProtocolTableModel::BoldRole).toBool();
            const bool italic =
                QIdentityProxyModel::data(index, ProtocolTableModel::ItalicRole).toBool();
            if (!bold && !italic)
                return {};
            // Only bold and italic are set on a default font; family and size are not taken from
            // the model.
            QFont font;
            font.setBold(bold);
            font.setItalic(italic);
            return font;
        }
        case Qt::TextAlignmentRole:
            // Relies on the order of the column constants: ColAction and every column after it are
            // centred, so a new column's place among them decides its alignment.
            if (index.column() >= ProtocolTableModel::ColAction)
                return int(Qt::AlignCenter);
            return QIdentityProxyModel::data(index, role);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // Keeps "no colour given" apart from black, which as a number would both be 0.
    std::optional<QRgb> rgbOf(const QModelIndex &index, int rgbRole) const
    {
        const QVariant rgb = QIdentityProxyModel::data(index, rgbRole);
        return rgb.isValid() ? std::optional<QRgb>(QRgb(rgb.toUInt())) : std::nullopt;
    }
    bool listLike(const QModelIndex &index) const
    {
        // The whole value is compared, alpha byte included: 0xFFFFFF matches, 0xFFFFFFFF would
        // not. A cell without a background value does not count as list-like either.
        return rgbOf(index, ProtocolTableModel::BackgroundRgbRole) == ListBackground;
    }
    QVariant colour(const QModelIndex &index, int rgbRole) const
    {
        const std::optional<QRgb> rgb = rgbOf(index, rgbRole);
        return rgb ? QVariant(QColor::fromRgb(*rgb)) : QVariant();
    }

    // Not owned; the view must exist for as long as the proxy is asked for data.
    const QWidget &m_view;
};

} // namespace

ProtocolPage::ProtocolPage(ProtocolList &protocol, QWidget *parent)
    : QWidget(parent), m_protocol(protocol)
{
    auto *layout = new QVBoxLayout(this);
    auto *summary = new QHBoxLayout;
    summary->addWidget(new QLabel(QStringLiteral("Protokoll der letzten Aktion:"), this));
    TxtProtText = new QLabel(this);
    TxtProtText->setObjectName(QStringLiteral("TxtProtText"));
    TxtProtText->setTextFormat(Qt::PlainText);
    TxtProtText->setWordWrap(true);
    summary->addWidget(TxtProtText, 1);
    layout->addLayout(summary);

    m_model = new ProtocolTableModel(protocol, this);
    LVProtokoll = new QTableView(this);
    // An identity proxy keeps rows and columns in place, so the header's column numbers can be
    // handed to the model unchanged.
    auto *proxy = new ProtocolStyleProxy(*LVProtokoll, this);
    proxy->setSourceModel(m_model);
    LVProtokoll->setObjectName(QStringLiteral("LVProtokoll"));
    LVProtokoll->setModel(proxy);
    LVProtokoll->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVProtokoll->setSelectionMode(QAbstractItemView::SingleSelection);
    LVProtokoll->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVProtokoll->setShowGrid(false);
    LVProtokoll->setWordWrap(false);
    LVProtokoll->verticalHeader()->hide();
    LVProtokoll->verticalHeader()->setDefaultSectionSize(LVProtokoll->fontMetrics().height() + 6);
    // The view does not take ownership of a delegate, hence the view as its parent.
    LVProtokoll->setItemDelegate(new CutTextDelegate(LVProtokoll));
    QHeaderView *header = LVProtokoll->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    auto *sourceColumn =
        new SpareWidthColumn(LVProtokoll, header, ProtocolTableModel::ColSourceFile);
    // The usual column widths, widened where the action and verification texts would not fit
    // whole.
    const QFontMetrics metrics(LVProtokoll->font());
    // Room beside the text: with an average character of 6 pixels it is 18, so an action text of
    // 62 needs 80 and widens the usual 70.
    const int padding = 3 * metrics.averageCharWidth();
    int actionWidth = 70;
    for (const quint8 action : {paNone, paAdded, paUpdated, paRetention})
        actionWidth = qMax(actionWidth, metrics.horizontalAdvance(actionText(action)) + padding);
    int verifyWidth = 80;
    // Needs the codes from vcMismatch to vcPending to be consecutive; a code outside that range is
    // not measured.
    for (quint8 code = vcMismatch; code <= vcPending; ++code)
        verifyWidth = qMax(verifyWidth, metrics.horizontalAdvance(verifyText(code)) + padding);
    header->setMinimumSectionSize(50);
    header->resizeSection(ProtocolTableModel::ColZipFile, 110);
    header->resizeSection(ProtocolTableModel::ColAction, actionWidth);
    // The long problem texts are rare; cut, they show whole as tool tip, and the source path,
    // which tells the rows apart, keeps the room.
    header->resizeSection(ProtocolTableModel::ColVerified, qMin(verifyWidth, 110));
    sourceColumn->fit();
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        // The click must reach the model first, since the arrow's direction is read back from
        // ascending() afterwards.
        m_model->columnClick(column);
        LVProtokoll->horizontalHeader()->setSortIndicatorShown(true);
        LVProtokoll->horizontalHeader()->setSortIndicator(
            column, m_model->ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    layout->addWidget(LVProtokoll, 1);
}

void ProtocolPage::clear()
{
    // Empties the caller's list itself, not just the display, and does so before the model reads
    // it; the other way round the old rows would stay.
    m_protocol.clear();
    m_model->loadProtocol();
    TxtProtText->clear();
}

void ProtocolPage::loadProtocol()
{
    TxtProtText->setText(protocolSummary(m_protocol));
    m_model->loadProtocol();
    QHeaderView *header = LVProtokoll->horizontalHeader();
    // The arrow shows only if a sort column is set and the run had problems. Without problems it
    // is hidden, but the model keeps its sort column for later.
    header->setSortIndicatorShown(m_model->sortColumn() != ProtocolTableModel::NoSortColumn &&
                                  m_protocol.ProblemFlag);
    if (m_protocol.ProblemFlag)
        header->setSortIndicator(m_model->sortColumn(),
                                 m_model->ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ProtocolPage::restoreColumns(const QString &windowName)
{
    QHeaderView *header = LVProtokoll->horizontalHeader();
    const ListSortState sort = RestoreListColumns(*header, windowName, LVProtokoll->objectName());
    // The stored state counts descending, the model ascending, so the flag is inverted here and
    // again in saveColumns(). A negative column is passed to the model too, but leaves the
    // header's arrow as it is.
    m_model->setSortState(sort.column, !sort.descending);
    if (sort.column >= 0)
        header->setSortIndicator(sort.column,
                                 sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ProtocolPage::saveColumns(const QString &windowName) const
{
    // The sort state comes from the model, not the header, whose arrow may be hidden or out of
    // date after a run without problems.
    saveListColumns(*LVProtokoll->horizontalHeader(), windowName, LVProtokoll->objectName(),
                    {m_model->sortColumn(), !m_model->ascending()});
}
