#include "core/model/JobFile.h"

#include "core/model/FileErrors.h"
#include "core/model/JobStreamReader.h"
#include "core/model/JobStreamWriter.h"
#include "core/model/TBackupJob.h"
#include "core/util/PackwartError.h"
#include "core/util/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Magic = QStringLiteral("@@KPW@@");
constexpr qint32 FormatVersion = 1;
// The retention settings follow the last archive job in a block of their own. A reader of the
// format without it stops after the archive jobs and ignores trailing bytes, so such a file
// still reads as the same job there; a job without retention writes no block and stays byte
// for byte what it always was.
const QString RetentionMarker = QStringLiteral("@@KPW-Aufbewahrung@@");
constexpr qint32 MaxKeepNewest = 9999;
constexpr qint32 MaxKeepWeeks = 520;

// No file name can hold NUL, and every later use of the path would end it there and name
// another file than the one shown (a file source "<folder>\0x" beside its folder made a walk
// without end): such a path is damage like a wrong tag.
QString readPath(JobStreamReader &in)
{
    QString path = in.readString();
    if (path.contains(QChar(0)))
        throw JobStreamReadError();
    return path;
}

std::unique_ptr<TSourceFolder> readFolderSource(JobStreamReader &in)
{
    auto source = NewSourceFolder();
    source->Path = readPath(in);
    source->AllFiles = in.readBoolean();
    source->Wildcards = in.readString();
    source->SysAndHidden = in.readBoolean();
    source->Recursive = in.readBoolean();
    source->FullPaths = in.readBoolean();
    return source;
}

std::unique_ptr<TSourceFile> readFileSource(JobStreamReader &in)
{
    auto source = NewSourceFile();
    source->Path = readPath(in);
    source->FullPaths = in.readBoolean();
    return source;
}

// A count from the file only bounds a loop that stops at the file's end; it never sizes an
// allocation. Negative counts mean none.
template <typename Source>
void readSources(JobStreamReader &in, std::vector<std::unique_ptr<Source>> &list,
                 std::unique_ptr<Source> (*readSource)(JobStreamReader &))
{
    const qint32 count = in.readInteger();
    for (qint32 i = 0; i < count; ++i)
        list.push_back(readSource(in));
}

std::unique_ptr<TArchiveJob> readArchiveJob(JobStreamReader &in)
{
    auto archiveJob = NewArchiveJob();
    archiveJob->ZipName = readPath(in);
    archiveJob->TargetDir = readPath(in);
    archiveJob->Remark = in.readString();
    archiveJob->AutoDate = in.readBoolean();
    archiveJob->UseSeparator = in.readBoolean();
    archiveJob->Separator = readPath(in); // becomes part of the target folder
    archiveJob->DateFormat = in.readInteger();
    archiveJob->CreateNew = in.readBoolean();
    archiveJob->Verify = in.readBoolean();
    readSources(in, archiveJob->Folders, readFolderSource);
    readSources(in, archiveJob->Files, readFileSource);
    return archiveJob;
}

void writeArchiveJob(JobStreamWriter &out, const TArchiveJob &archiveJob)
{
    out.writeString(archiveJob.ZipName);
    out.writeString(archiveJob.TargetDir);
    out.writeString(archiveJob.Remark);
    out.writeBoolean(archiveJob.AutoDate);
    out.writeBoolean(archiveJob.UseSeparator);
    out.writeString(archiveJob.Separator);
    out.writeInteger(archiveJob.DateFormat);
    out.writeBoolean(archiveJob.CreateNew);
    out.writeBoolean(archiveJob.Verify);
    out.writeInteger(qint32(archiveJob.Folders.size()));
    for (const auto &source : archiveJob.Folders) {
        out.writeString(source->Path);
        out.writeBoolean(source->AllFiles);
        out.writeString(source->Wildcards);
        out.writeBoolean(source->SysAndHidden);
        out.writeBoolean(source->Recursive);
        out.writeBoolean(source->FullPaths);
    }
    out.writeInteger(qint32(archiveJob.Files.size()));
    for (const auto &source : archiveJob.Files) {
        out.writeString(source->Path);
        out.writeBoolean(source->FullPaths);
    }
}

bool keepsRetention(const TArchiveJob &archiveJob)
{
    return archiveJob.keepNewest > 0;
}

// Entries name archive jobs by their place in the file, before the load sorts them.
void writeRetentionBlock(JobStreamWriter &out, const TBackupJob &job)
{
    qint32 count = 0;
    for (const auto &archiveJob : job.ArchiveJobs)
        count += keepsRetention(*archiveJob) ? 1 : 0;
    if (count == 0)
        return;
    out.writeString(RetentionMarker);
    out.writeInteger(count);
    for (size_t i = 0; i < job.ArchiveJobs.size(); ++i) {
        const TArchiveJob &archiveJob = *job.ArchiveJobs[i];
        if (!keepsRetention(archiveJob))
            continue;
        out.writeInteger(qint32(i));
        out.writeInteger(archiveJob.keepNewest);
        out.writeInteger(archiveJob.keepWeeks);
        out.writeBoolean(archiveJob.retentionConfirmed);
    }
}

struct RetentionSetting
{
    qint32 index;
    qint32 keepNewest;
    qint32 keepWeeks;
    bool confirmed;
};

// Whatever follows the archive jobs. Anything but a whole, sound block means no retention at
// all: a damaged setting must never make a run delete backups.
void readRetentionBlock(JobStreamReader &in, const TBackupJob &job)
{
    std::vector<RetentionSetting> settings;
    try {
        if (in.readString() != RetentionMarker)
            return;
        const qint32 count = in.readInteger();
        for (qint32 i = 0; i < count; ++i) {
            RetentionSetting setting{};
            setting.index = in.readInteger();
            setting.keepNewest = in.readInteger();
            setting.keepWeeks = in.readInteger();
            setting.confirmed = in.readBoolean();
            if (setting.index < 0 || size_t(setting.index) >= job.ArchiveJobs.size() ||
                setting.keepNewest < 1 || setting.keepNewest > MaxKeepNewest ||
                setting.keepWeeks < 0 || setting.keepWeeks > MaxKeepWeeks)
                return;
            settings.push_back(setting);
        }
    } catch (const JobStreamReadError &) {
        return;
    }
    for (const RetentionSetting &setting : settings) {
        TArchiveJob &archiveJob = *job.ArchiveJobs[size_t(setting.index)];
        archiveJob.keepNewest = setting.keepNewest;
        archiveJob.keepWeeks = setting.keepWeeks;
        archiveJob.retentionConfirmed = setting.confirmed;
    }
}

} // namespace

// Far above any job file made by hand or by this program (a few hundred bytes per source).
constexpr qint64 JobFileCap = 64 * 1024 * 1024;

JobFileLoad LoadJobFile(TBackupJob &job, const QString &path, const LastBackupRegister &lastBackups)
{
    job.Unnamed = false;
    // A FIFO or device would block the open or stream forever, a huge file would fill the
    // memory: only regular files up to the cap are read.
    RegularFile source(path, JobFileCap);
    QByteArray content = source.readAll();
    if (!source.isOpen())
        throw PackwartError(QStringLiteral("Datei %1 kann nicht geöffnet werden. Sie %2.")
                                .arg(path, source.reasonText()));
    QBuffer file(&content);
    file.open(QIODevice::ReadOnly);

    JobStreamReader in(file);
    try {
        if (in.readString() != Magic)
            return JobFileLoad::ReadError;
        // Every version up to ours, even 0 or a negative one, reads as ours.
        if (in.readInteger() > FormatVersion)
            return JobFileLoad::NewerVersion;
        job.Remark = in.readString();
        const qint32 count = in.readInteger();
        for (qint32 i = 0; i < count; ++i) {
            // Appended only when complete: a damaged file keeps what was read before the damage.
            auto archiveJob = readArchiveJob(in);
            lastBackups.LookupLastBackup(*archiveJob);
            job.ArchiveJobs.push_back(std::move(archiveJob));
        }
    } catch (const JobStreamReadError &) {
        return JobFileLoad::ReadError;
    }
    readRetentionBlock(in, job);
    sortArchiveJobs(job);
    return JobFileLoad::Loaded;
}

void WriteJobFile(TBackupJob &job, const QString &path)
{
    JobStreamWriter out;
    out.writeString(Magic);
    out.writeInteger(FormatVersion);
    out.writeString(job.Remark);
    out.writeInteger(qint32(job.ArchiveJobs.size()));
    for (const auto &archiveJob : job.ArchiveJobs)
        writeArchiveJob(out, *archiveJob);
    writeRetentionBlock(out, job);
    writeFileAtomically(path, out.bytes());
    job.Modified = false;
}
