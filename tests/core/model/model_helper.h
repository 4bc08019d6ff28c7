#pragma once

#include <QStringList>

struct TBackupJob;

// The zip names of the job's archive jobs, in their order.
QStringList zipNames(const TBackupJob &job);
