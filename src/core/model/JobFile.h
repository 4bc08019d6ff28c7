#pragma once

#include "core/model/LastBackupRegister.h"

#include <QString>

struct TBackupJob;

enum class JobFileLoad
{
    Loaded,       // the whole job was read
    ReadError,    // damaged or truncated file; complete archive jobs read before stay
    NewerVersion, // written by a newer version of the program; nothing read
};

// Reads the job file into a job its caller has just reset and named after the file. Marks the
// job named, never modified; fills each archive job's last backup from the register and sorts
// the archive jobs once all were read. Throws PackwartError when the file cannot be opened.
[[nodiscard]] JobFileLoad LoadJobFile(TBackupJob &job, const QString &path,
                                      const LastBackupRegister &lastBackups = lastBackupRegister());

// Writes the job, replacing the file only once the new content is complete, and marks the job
// unmodified. Throws PackwartError when the file cannot be created or written; the file on disk
// and Modified then stay as they were.
void WriteJobFile(TBackupJob &job, const QString &path);
