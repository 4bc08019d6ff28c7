#pragma once

#include <QString>

// Why a system call failed, in German: our own words for the reasons a backup meets most (full
// disk, no permission, missing folder, read-only file system, quota), so that the user reads
// the cause whatever language the system speaks; the system's text for every other reason.
QString systemErrorText(int error);

// A folder met again below itself on one walk (a bind mount of a parent): not descended.
QString folderInsideItselfText();
