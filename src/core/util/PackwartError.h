#pragma once

#include <QString>

#include <exception>

// The one exception type of the program. It carries the user-facing German message; the GUI
// catches it at the edge of every action and shows it in the error report.
class PackwartError : public std::exception
{
public:
    explicit PackwartError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
