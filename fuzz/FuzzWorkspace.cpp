#include "FuzzWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> &temporaryDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

std::unique_ptr<QCoreApplication> &application()
{
    static std::unique_ptr<QCoreApplication> app;
    return app;
}

} // namespace

namespace FuzzWorkspace {

void setUp(int *argc, char ***argv)
{
    // A restore flushes its files to the disk at the end; in memory that costs nothing, on a
    // disk shared with builds it took seconds per input and made inputs time out.
    const QString memory = QStringLiteral("/dev/shm");
    const QString base =
        QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
    temporaryDir() = std::make_unique<QTemporaryDir>(base + QStringLiteral("/fuzz-XXXXXX"));
    if (!temporaryDir()->isValid())
        fail("no temporary folder");
    const QByteArray home = QFile::encodeName(temporaryDir()->path() + QStringLiteral("/home"));
    for (const char *sub : {"", "/config", "/data", "/cache"})
        QDir().mkpath(QFile::decodeName(home + sub));
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    // Log lines of the code under test would drown libFuzzer's own output.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    application() = std::make_unique<QCoreApplication>(*argc, *argv);
}

QString folder()
{
    return temporaryDir()->path();
}

QString writeInput(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = folder() + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        fail("input file not written");
    return path;
}

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

} // namespace FuzzWorkspace
