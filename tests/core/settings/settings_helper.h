#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points the settings store at a file in a fresh temporary folder for one test and back to
// the default location afterwards.
class TempSettingsFile
{
public:
    // With contents, the file is written first (as bytes, exactly as given).
    explicit TempSettingsFile(const QByteArray &contents = QByteArray());
    ~TempSettingsFile();

    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    QByteArray contents() const;
    // Opens the file anew, as a new run of the program would.
    void reopen() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A section line for a subkey of the product key: "[Software\...\1.xx\Optionen]\n".
QByteArray SectionLine(const QByteArray &subkey);
