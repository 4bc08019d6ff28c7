// links: core_engine
// A create-new archive run with verification, as the program runs it, over a generated tree.
// Usage: bench_engine small [files]   (default 100,000 files of 100..2,000 bytes in 100 folders)
//        bench_engine large [files] [MiB]   (default 3 files of 400 MiB)
//        bench_engine folder DIR ZIP [update]   (an existing tree into ZIP, which is kept)
// A further argument "noverify" runs without verification.
// The tree and the archive live in a temporary folder under /tmp, removed at the end. Run it
// under /usr/bin/time -v for the peak memory. The verification's own wall and CPU time is
// printed as "verification: W s wall, C s CPU".
#include "core/contents/TZipArchiv.h"
#include "core/engine/BackupEngine.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTexts.h"
#include "core/engine/SilentRunObserver.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TArchiveJob.h"
#include "core/settings/TSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Text-like content: compresses, but not to nothing.
void fillText(QRandomGenerator &random, char *data, qsizetype size)
{
    static const char words[] = "Sicherung Archiv Datei Ordner Protokoll verifiziert hinzugefuegt "
                                "aktualisiert 0123456789\n";
    for (qsizetype i = 0; i < size; ++i)
        data[i] = words[random.bounded(int(sizeof(words) - 1))];
}

void writeSmallTree(const QString &root, int files)
{
    QRandomGenerator random(42);
    QByteArray buffer(2000, Qt::Uninitialized);
    const int folders = 100;
    for (int i = 0; i < files; ++i) {
        const QString folder =
            root + QStringLiteral("/Ordner%1").arg(i % folders, 3, 10, QLatin1Char('0'));
        if (i < folders)
            QDir().mkpath(folder);
        const int size = 100 + random.bounded(1900);
        fillText(random, buffer.data(), size);
        QFile file(folder + QStringLiteral("/datei%1.txt").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(buffer.constData(), size) != size)
            qFatal("cannot write the tree");
    }
}

void writeLargeTree(const QString &root, int files, int mebibytes)
{
    QDir().mkpath(root);
    QRandomGenerator random(43);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        QFile file(root + QStringLiteral("/gross%1.bin").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the tree");
        for (int mb = 0; mb < mebibytes; ++mb) {
            // Half random, half text: neither stored nor compressed away.
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 8);
            fillText(random, block.data() + block.size() / 2, block.size() / 2);
            if (file.write(block) != block.size())
                qFatal("cannot write the tree");
        }
    }
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times the verification, which runs while the status window is shown.
class PhaseTimer : public SilentRunObserver
{
public:
    void statusShow(const QString &) override
    {
        m_wall.start();
        m_cpu = cpuSeconds();
    }
    void statusHide() override
    {
        std::printf("verification: %.3f s wall, %.3f s CPU\n", double(m_wall.nsecsElapsed()) / 1e9,
                    cpuSeconds() - m_cpu);
    }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool large = args.value(1) == QLatin1String("large");
    const bool givenFolder = args.value(1) == QLatin1String("folder");
    const int files = givenFolder                 ? -1
                      : args.value(2).toInt() > 0 ? args.value(2).toInt()
                                                  : (large ? 3 : 100000);
    const int mebibytes = args.value(3).toInt() > 0 ? args.value(3).toInt() : 400;

    QTemporaryDir temp(QStringLiteral("/tmp/bench_engine-XXXXXX"));
    const QString tree =
        givenFolder ? QDir(args.value(2)).absolutePath() : temp.filePath(QStringLiteral("Daten"));
    QElapsedTimer timer;
    timer.start();
    if (givenFolder)
        ;
    else if (large)
        writeLargeTree(tree, files, mebibytes);
    else
        writeSmallTree(tree, files);
    if (!givenFolder)
        std::printf("tree: %d files%s, written in %.1f s\n", files,
                    large ? qPrintable(QStringLiteral(" of %1 MiB").arg(mebibytes)) : "",
                    double(timer.elapsed()) / 1000);

    auto job = NewArchiveJob();
    const QFileInfo givenZip(args.value(3));
    job->ZipName = givenFolder ? givenZip.fileName() : QStringLiteral("Bench.zip");
    job->TargetDir = givenFolder ? givenZip.absolutePath() + QLatin1Char('/')
                                 : temp.filePath(QStringLiteral("Ziel/"));
    job->AutoDate = false;
    job->CreateNew = !args.contains(QLatin1String("update"));
    job->Verify = !args.contains(QLatin1String("noverify"));
    auto folder = NewSourceFolder();
    folder->Path = tree;
    folder->Recursive = true;
    job->Folders.push_back(std::move(folder));

    ProtocolList &protocol = protocolList();
    LastBackupRegister lastBackups;
    BackupEngine engine(protocol, settings(), lastBackups);
    PhaseTimer phaseTimer;
    engine.setObserver(&phaseTimer);
    timer.restart();
    const bool done = engine.runArchiveJob(*job);
    const double seconds = double(timer.elapsed()) / 1000;
    std::printf("run%s: %.1f s (%s), archive %.1f MiB\n", job->Verify ? " with verification" : "",
                seconds, done ? "done" : "cancelled",
                double(QFile(job->TargetDir + job->ZipName).size()) / (1 << 20));
    std::printf("%s\n", qPrintable(protocolSummary(protocol)));
    return done && protocol.Problems == 0 && (givenFolder || protocol.PackedFiles == files) ? 0 : 1;
}
