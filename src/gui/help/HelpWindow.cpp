#include "gui/help/HelpWindow.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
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

} // namespace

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
    if (!window)
        window = new HelpWindow(owner);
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
