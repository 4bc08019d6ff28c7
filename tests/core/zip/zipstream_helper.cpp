#include "zipstream_helper.h"

#include "core/zip/AtomicArchiveFile.h"

#include <QProcess>

namespace ZipStreamFixture {

bool writeAtomically(const QString &zipPath, const std::function<bool(ZipStreamWriter &)> &build,
                     int *error)
{
    AtomicArchiveFile file(zipPath);
    const int fd = file.createTemporary();
    if (fd < 0)
        return false;
    ZipStreamWriter writer(fd);
    const bool written = build(writer) && writer.finish();
    if (error)
        *error = writer.error();
    return written && file.commitTemporary();
}

QString peersProblem(const QString &zipPath, const QByteArray &password)
{
    const QString secret = QString::fromUtf8(password);
    QStringList unzip{QStringLiteral("-tqq")};
    QStringList sevenZip{QStringLiteral("t"), QStringLiteral("-bd")};
    if (!password.isEmpty()) {
        unzip << QStringLiteral("-P") << secret;
        sevenZip << QStringLiteral("-p") + secret;
    }
    const QList<std::pair<QString, QStringList>> tools{
        {QStringLiteral("unzip"), unzip + QStringList{zipPath}},
        {QStringLiteral("7z"), sevenZip + QStringList{zipPath}}};
    for (const auto &[program, arguments] : tools) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return program + QStringLiteral(": ") +
                   QString::fromLocal8Bit(process.readAll().right(2000));
    }
    return {};
}

} // namespace ZipStreamFixture
