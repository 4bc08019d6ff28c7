#pragma once

#include <QString>

// Texts of a run that both the progress window and the console display show.
inline QString cancellingText()
{
    return QStringLiteral("Vorgang wird beendet!");
}
