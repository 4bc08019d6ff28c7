#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the system's type registration knows about one file extension.
struct FileTypeRegistration
{
    QString description;   // German where the system has a German text
    QStringList iconNames; // icon theme names, the most specific first
};

// Looks the extension (with its dot) up in the system's MIME database. None when the extension
// maps to no type of its own, so that the caller shows the generic description instead.
std::optional<FileTypeRegistration> lookupFileTypeRegistration(const QString &extension);

// The description of a type the system does not know: "Datei " and the extension without its dot
// in upper case ("Datei " alone for the empty extension).
QString unregisteredTypeDescription(const QString &extension);
