#pragma once

#include <QString>
#include <QStringList>

// The user's settings, loaded once after start-up. Field names are the value names of the
// settings store; "Ü" in value names is kept in the store, the fields spell it "Ue".
struct TSettings
{
    // Subkey "Optionen"
    QString DefaultDir;
    QString QuellenDir;
    QString FileDir;
    QString ZipTempDir; // always ends with a separator
    bool RemoteDirs = false;
    QStringList Templates; // "Name=wildcards", sorted without regard to case, no duplicates
                           // (TemplateList.h)
    QString ZielDir;
    bool AusgewDateien = false;
    bool AlleDateien = true;
    QString NurDateien;
    bool Ueberschreiben = false;
    bool Ueberspringen = false;
    bool Pfadangaben = true;

    // Subkey "Vorgaben": defaults for new archive jobs
    bool AutoPath = false;
    bool Trenner = true;
    QString TrennZeichen = QStringLiteral("_");
    int Format = 0;

    TSettings();
};

// The one settings object of the program.
TSettings &settings();

// Reads every value into settings(), with the defaults for what is missing or unreadable.
void LoadSettings();
// Writes every value of settings() in one save of the settings file.
void SaveSettings();
