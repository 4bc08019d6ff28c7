#include "gui/engine/TFrmProgress.h"

#include "core/engine/ProgressPercent.h"
#include "core/engine/RunTexts.h"
#include "gui/controls/ElidedLabel.h"
#include "gui/engine/TExtProgressBar.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The window's smallest client area; it grows where its texts need more.
constexpr int ClientWidth = 517;
constexpr int ClientHeight = 111;
// "Gesamt:" and "Einzeln:" stand in one right-aligned column of this width, so that both bars
// begin at the same place whatever the single line's label says.
constexpr int LabelColumnWidth = 150;

} // namespace

TFrmProgress::TFrmProgress(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);

    LbAktion = new QLabel;
    LbAktion->setObjectName(QStringLiteral("LbAktion"));
    LbAktion->setTextFormat(Qt::PlainText);
    LbAktion->setAlignment(Qt::AlignCenter);
    // The dots after a cancel request can outgrow any width; they are cut, the window stays.
    LbAktion->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_normalTextColour = LbAktion->palette().color(QPalette::WindowText);

    auto *buttons = new QDialogButtonBox;
    buttons->setCenterButtons(true);
    BtnCancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmProgress::BtnCancelClick);
    // The main window is disabled during a run, so its "&Beenden" cannot hear the key.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &TFrmProgress::closeProgramRequested);

    auto *root = new QVBoxLayout(this);
    root->addWidget(LbAktion);
    root->addWidget(createOverallPanel());
    root->addLayout(createItemRow());
    root->addWidget(buttons);

    // Fixed border: at least the usual client area, more where the texts need it.
    setFixedSize(root->sizeHint().expandedTo(QSize(ClientWidth, ClientHeight)));
}

QWidget *TFrmProgress::createOverallPanel()
{
    PnGesamt = new QWidget;
    PnGesamt->setObjectName(QStringLiteral("PnGesamt"));
    LbGesamt = new QLabel(QStringLiteral("Gesamt:"));
    LbGesamt->setObjectName(QStringLiteral("LbGesamt"));
    LbGesamt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LbGesamt->setFixedWidth(LabelColumnWidth);
    PBGesamt = new TExtProgressBar;
    PBGesamt->setObjectName(QStringLiteral("PBGesamt"));
    PBGesamt->setRange(0, 1);
    PBGesamt->setValue(0);

    auto *row = new QHBoxLayout(PnGesamt);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(LbGesamt);
    row->addWidget(PBGesamt, 1);
    return PnGesamt;
}

QLayout *TFrmProgress::createItemRow()
{
    LbEinzel = new ElidedLabel;
    LbEinzel->setObjectName(QStringLiteral("LbEinzel"));
    LbEinzel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LbEinzel->setFixedWidth(LabelColumnWidth);
    LbEinzel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    LbEinzel->setFullText(QStringLiteral("Einzeln:"));
    TxtEinzel = new ElidedLabel;
    TxtEinzel->setObjectName(QStringLiteral("TxtEinzel"));

    auto *row = new QHBoxLayout;
    row->addWidget(LbEinzel);
    row->addWidget(TxtEinzel, 1);
    return row;
}

void TFrmProgress::start(const QString &caption, int overallCount)
{
    PnGesamt->setEnabled(overallCount > 0);
    m_cancelRequested = false;
    LbAktion->clear();
    setActionColour(m_normalTextColour);
    setWindowTitle(caption);
    // A range of 0..0 would turn the bar into a moving display; an empty bar of 1 shows the same
    // "nothing done" that a maximum of 0 means.
    PBGesamt->setRange(0, std::max(overallCount, 1));
    PBGesamt->setValue(0);
    if (isVisible()) {
        raise(); // a run started again while the window still shows
    } else {
        centreOnScreen();
        show();
    }
    activateWindow();
    m_writtenLine.startOn(this, 100);
}

void TFrmProgress::setOverallState(TProgressBarState state)
{
    PBGesamt->setState(state);
}

void TFrmProgress::setItem(const QString &label, const QString &action)
{
    LbAktion->setText(action);
    LbEinzel->setFullText(label);
    TxtEinzel->setFullText(QString());
}

void TFrmProgress::setOverall(int position)
{
    PBGesamt->setValue(position);
}

void TFrmProgress::showStoredName(const QString &storedName)
{
    showStoredNames({storedName});
}

void TFrmProgress::showStoredNames(const QStringList &storedNames)
{
    if (m_cancelRequested) {
        LbAktion->setText(LbAktion->text() + QString(storedNames.size(), QLatin1Char('.')));
        return;
    }
    for (auto name = storedNames.crbegin(); name != storedNames.crend(); ++name) {
        if (!name->endsWith(QLatin1Char('/'))) {
            TxtEinzel->setFullText(*name);
            return;
        }
    }
}

void TFrmProgress::showWrittenBytes(qint64 done, qint64 total)
{
    const int before = m_writtenLine.percent();
    m_writtenLine.setPosition(progressPercent(done, total));
    if (m_writtenLine.percent() != before)
        emit writtenPercentChanged(m_writtenLine.percent());
}

void TFrmProgress::BtnCancelClick()
{
    m_cancelRequested = true;
    LbAktion->setText(cancellingText());
    setActionColour(Qt::red);
    TxtEinzel->setFullText(QString());
}

void TFrmProgress::reject()
{
    if (!m_cancelRequested)
        BtnCancelClick();
}

void TFrmProgress::closeEvent(QCloseEvent *event)
{
    // The run hides the window when it ends; until then it is the only way to cancel.
    if (isVisible())
        event->ignore();
    else
        event->accept();
}

void TFrmProgress::setActionColour(const QColor &colour)
{
    QPalette colours = LbAktion->palette();
    colours.setColor(QPalette::WindowText, colour);
    LbAktion->setPalette(colours);
}

void TFrmProgress::centreOnScreen()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
