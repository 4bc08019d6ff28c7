/*
 * Builds a coloured bar that starts hidden, with a wrapping text, a closing button and action
 * buttons added by the caller, who also has to show it.
 */
#include "gui/app/NoticeBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

NoticeBar::NoticeBar(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    // Background and text colour are set together, so the text stays readable under a dark theme.
    colours.setColor(QPalette::Window, QColor(0xFF, 0xE0, 0xB2));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    m_layout = new QHBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("TxtHinweis"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_layout->addWidget(m_text, 1);
    m_close = new QPushButton(QStringLiteral("Schließen"), this);
    m_close->setObjectName(QStringLiteral("BtnSchliessen"));
    m_layout->addWidget(m_close);
    // The added buttons hide the bar without closed(), so the signal means it was dismissed.
    connect(m_close, &QPushButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    hide();
}

void NoticeBar::setText(const QString &text)
{
    m_text->setText(text);
}

QString NoticeBar::text() const
{
    return m_text->text();
}

QPushButton *NoticeBar::addButton(const QString &caption, const QString &objectName)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(objectName);
    // With the text at 0, one button at 1 and the closing one at 2, a new button takes 2.
    m_layout->insertWidget(m_layout->indexOf(m_close), button);
    connect(button, &QPushButton::clicked, this, &QWidget::hide);
    return button;
}
