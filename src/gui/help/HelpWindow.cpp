#include "gui/help/HelpWindow.h"

#include "gui/util/DialogPlacement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

// The pages live in a static library: the linker keeps their resource only when it is named.
static void initHelpResource()
{
    Q_INIT_RESOURCE(help);
}

namespace {

const char *const TopicProperty = "packwartHelpTopic";
const QString IndexTopic = QStringLiteral("index");
const QString PageFolder = QStringLiteral(":/help/");

QUrl pageUrl(const QString &topicId)
{
    return QUrl(QStringLiteral("qrc:/help/") + topicId + QStringLiteral(".html"));
}

// F1 reaches a window as a key press only where no action of the window claims it: then it
// opens the topic of the widget that has the focus.
class HelpKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1 ||
            static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (!widget->isWindow() && widget != QApplication::focusWidget()))
            return false;
        QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
        HelpWindow::showTopic(focused->window(), HelpWindow::topicOf(focused));
        return true;
    }
};

} // namespace

void HelpWindow::installHelpKey(QCoreApplication &application)
{
    static QPointer<HelpKeyFilter> filter;
    if (!filter)
        application.installEventFilter(filter = new HelpKeyFilter(&application));
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Hilfe"));
    resize(640, 560);
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto *contents = new QPushButton(QStringLiteral("&Inhalt"), this);
    m_back = new QPushButton(QStringLiteral("&Zurück"), this);
    m_forward = new QPushButton(QStringLiteral("&Vor"), this);
    auto *close = new QPushButton(QStringLiteral("&Schließen"), this);
    buttons->addWidget(contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links to pages of the help stay here; others (web pages) go to the desktop's browser.
    m_browser->setOpenLinks(false);
    layout->addWidget(m_browser, 1);

    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.scheme() == QLatin1String("qrc") || url.isRelative())
            m_browser->setSource(m_browser->source().resolved(url));
        else
            QDesktopServices::openUrl(url);
    });
    connect(contents, &QPushButton::clicked, this, [this] { open(IndexTopic); });
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(QStringLiteral("Hilfe - ") + m_browser->documentTitle()); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes it as it closes the dialogs it was opened from.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
}

HelpWindow *HelpWindow::showTopic(QWidget *parent, const QString &topicId)
{
    // One window for the whole program; it belongs to the main window so that it stays on top
    // of it and ends with it.
    static QPointer<HelpWindow> window;
    QWidget *owner = parent ? parent->window() : nullptr;
    if (window && window->parentWidget() != owner) {
        window->deleteLater();
        window = nullptr;
    }
    if (!window) {
        window = new HelpWindow(owner);
        // Not a dialog, so nobody else places it: centred on its owner and whole on the screen,
        // where the window manager might otherwise put part of it out of reach.
        window->winId();
        if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
            window->resize(window->size().boundedTo(screen->availableGeometry().size()));
        if (const auto position =
                dialogPosition(TDlgPos::poParentCenter, window->frameGeometry().size(), owner))
            window->move(*position);
    }
    window->open(topicId);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void HelpWindow::open(const QString &topicId)
{
    m_browser->setSource(pageUrl(topics().contains(topicId) ? topicId : IndexTopic));
}

QString HelpWindow::currentTopic() const
{
    return QFileInfo(m_browser->source().path()).completeBaseName();
}

void HelpWindow::setTopic(QWidget *widget, const QString &topicId)
{
    widget->setProperty(TopicProperty, topicId);
}

void HelpWindow::connectHelpButton(QDialogButtonBox *buttons, QWidget *dialog,
                                   const QString &topicId)
{
    setTopic(dialog, topicId);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog,
                     [dialog, topicId] { showTopic(dialog, topicId); });
}

QDialogButtonBox *HelpWindow::createDialogButtons(QWidget *dialog, const QString &topicId)
{
    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, dialog);
    buttons->setObjectName(QStringLiteral("Buttons"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("&Hilfe"));
    connectHelpButton(buttons, dialog, topicId);
    return buttons;
}

QString HelpWindow::topicOf(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        const QString topic = widget->property(TopicProperty).toString();
        if (!topic.isEmpty())
            return topic;
    }
    return IndexTopic;
}

QStringList HelpWindow::topics()
{
    initHelpResource();
    QStringList topics;
    for (const QFileInfo &page : QDir(PageFolder).entryInfoList({QStringLiteral("*.html")}))
        topics.append(page.completeBaseName());
    return topics;
}
