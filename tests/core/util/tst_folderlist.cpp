/*
 * Checks how mount entries become drive types and root paths, and how a thread turns such roots
 * into a folder list that is searched by a part of a path. The drive type and root order tests
 * work on made-up entries, while the scan tests build a FolderTree on disk. There the order is
 * fixed: create the thread, set a hook if one is needed, call startLoading(), wait, and only then
 * read the folders. The hook is called during the scan, which lets a test stop or slow the thread
 * at a known point.
 */
#include "core/util/TDirLoadThread.h"
#include "core/util/VolumeList.h"
#include "core/util/WaitForFolderList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Test data columns store their values by meta-type, so both types must be declared before
// addColumn() and QFETCH use them.
Q_DECLARE_METATYPE(TDriveType)
Q_DECLARE_METATYPE(MountEntry)

namespace {

// A test tree with the cases the folder list must handle: folder names that agree but for
// letter case, names that merely end alike, hidden folders with folders below them, and links
// that lead back up the tree.
class FolderTree
{
public:
    // mkpath() makes the parents too, so G/Briefe/2020 also yields G and G/Briefe. The link loop
    // is absolute and H/up is relative; a scan that followed either would enter the tree again.
    FolderTree()
    {
        for (const QString &path : {u"D/Daten"_s, u"E/Alt/Daten"_s, u"F/daten"_s, u"G/AltBriefe"_s,
                                    u"G/Briefe/2020"_s, u".hidden/Daten"_s, u"H/.cfg/Daten"_s})
            QDir(root()).mkpath(path);
        // Only E/Alt/Daten holds a.txt, so the candidate rows can tell a choice by file from a
        // choice by letter case.
        QFile file(root() + u"E/Alt/Daten/a.txt"_s);
        file.open(QIODevice::WriteOnly);
        QFile::link(root(), root() + u"loop"_s);
        QFile::link(u".."_s, root() + u"H/up"_s);
    }

    // Ends in a slash, so relative paths can be appended as they are, and an empty one gives the
    // list entry of the root itself.
    QString root() const { return m_dir.path() + u'/'; }
    QStringList paths(const QStringList &relative) const
    {
        QStringList result;
        for (const QString &path : relative)
            result.append(root() + path);
        return result;
    }

private:
    // Deletes the tree from disk together with this object. The tree must therefore outlive a
    // thread that scans it, which declaring it before the thread ensures.
    QTemporaryDir m_dir;
};

// The complete list of one thread that scans the given roots.
QStringList scan(const QStringList &roots)
{
    TDirLoadThread thread(roots);
    thread.startLoading();
    // The list is read only after the thread has ended, so a half-filled one is never returned.
    thread.wait();
    return thread.folders();
}

} // namespace

class TestFolderList : public QObject
{
    Q_OBJECT

private slots:
    void driveTypes_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<TDriveType>("expected");
        QTest::newRow("ext4") << "ext4"_ba
                              << "/dev/sda1"_ba << TDriveType::dtFixed;
        QTest::newRow("btrfs") << "btrfs"_ba
                               << "/dev/nvme0n1p2"_ba << TDriveType::dtFixed;
        QTest::newRow("container root") << "overlay"_ba
                                        << "overlay"_ba << TDriveType::dtFixed;
        QTest::newRow("nfs4") << "nfs4"_ba
                              << "server:/export"_ba << TDriveType::dtNetwork;
        QTest::newRow("cifs") << "cifs"_ba
                              << "//server/share"_ba << TDriveType::dtNetwork;
        // The fuse prefix does not settle the type: with sshfs behind it the entry is a network
        // drive, with portal, as below, it is unknown.
        QTest::newRow("sshfs") << "fuse.sshfs"_ba
                               << "anna@host:"_ba << TDriveType::dtNetwork;
        QTest::newRow("tmpfs") << "tmpfs"_ba
                               << "tmpfs"_ba << TDriveType::dtRAM;
        QTest::newRow("cd") << "iso9660"_ba
                            << "/dev/sr0"_ba << TDriveType::dtCDROM;
        QTest::newRow("dvd") << "udf"_ba
                             << "/dev/sr0"_ba << TDriveType::dtCDROM;
        QTest::newRow("proc") << "proc"_ba
                              << "proc"_ba << TDriveType::dtUnknown;
        QTest::newRow("cgroup") << "cgroup2"_ba
                                << "cgroup2"_ba << TDriveType::dtUnknown;
        QTest::newRow("local fuse") << "fuse.portal"_ba
                                    << "portal"_ba << TDriveType::dtUnknown;
        // A /dev path alone must not make an entry a fixed drive: this image has one and still
        // counts as unknown.
        QTest::newRow("snap image") << "squashfs"_ba
                                    << "/dev/loop3"_ba << TDriveType::dtUnknown;
    }
    void driveTypes()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, device);
        QFETCH(TDriveType, expected);
        QCOMPARE(driveTypeOf(type, device), expected);
    }

    // "/" is a drive whatever the mount table says of it (a chroot lists none, a container an
    // odd type); the other entries keep their order and their filter.
    void rootAlwaysFirst_data()
    {
        QTest::addColumn<QList<MountEntry>>("mounts");
        QTest::addColumn<QStringList>("roots");
        // The last field tells whether the volume is ready; the row with the root not ready sets
        // it to false and still expects the root.
        const MountEntry data{u"/daten"_s, u"Daten"_s, "ext4", "/dev/sdb1", true};
        const MountEntry proc{u"/proc"_s, QString(), "proc", "proc", true};
        QTest::newRow("empty table") << QList<MountEntry>() << QStringList{u"/"_s};
        // The root is put in front though no entry names it, /daten gets its trailing slash, and
        // proc drops out because its type is unknown.
        QTest::newRow("no root listed")
            << QList<MountEntry>{data, proc} << QStringList{u"/"_s, u"/daten/"_s};
        QTest::newRow("root of an unknown type")
            << QList<MountEntry>{data, {u"/"_s, QString(), "rootfs", "rootfs", true}}
            << QStringList{u"/"_s, u"/daten/"_s};
        // Both root entries together give one root, and it comes before data although the second
        // one stands behind it.
        QTest::newRow("root listed twice")
            << QList<MountEntry>{{u"/"_s, QString(), "ext4", "/dev/sda1", true},
                                 data,
                                 {u"/"_s, QString(), "ext4", "/dev/sda1", true}}
            << QStringList{u"/"_s, u"/daten/"_s};
        QTest::newRow("root not ready")
            << QList<MountEntry>{{u"/"_s, QString(), "ext4", "/dev/sda1", false}}
            << QStringList{u"/"_s};
    }
    void rootAlwaysFirst()
    {
        QFETCH(QList<MountEntry>, mounts);
        QStringList roots;
        for (const Volume &volume : volumesOf(mounts)) {
            QVERIFY(volume.type != TDriveType::dtUnknown);
            roots.append(volume.rootPath);
        }
        // QTEST fetches the expected column itself. A QFETCH of that column would declare a second
        // variable named roots.
        QTEST(roots, "roots");
    }

    // Runs on the real mounts of the machine, so the expected roots are derived from
    // mountedVolumes() and not written down. Without network drives the fixed ones must come in
    // the same order; with them only the number and the presence of each network root are checked,
    // which leaves their position open.
    void rootsFollowRemoteDirs()
    {
        QStringList fixed;
        QStringList network;
        for (const Volume &volume : mountedVolumes()) {
            QVERIFY(volume.type != TDriveType::dtUnknown);
            if (volume.type == TDriveType::dtFixed)
                fixed.append(volume.rootPath);
            if (volume.type == TDriveType::dtNetwork)
                network.append(volume.rootPath);
        }
        QCOMPARE(folderListRoots(false), fixed);
        QCOMPARE(folderListRoots(true).size(), fixed.size() + network.size());
        for (const QString &root : network)
            QVERIFY(folderListRoots(true).contains(root));
    }

    void scanSkipsHiddenFoldersAndLinks()
    {
        FolderTree tree;
        // Parents come before their children and siblings in name order. The Daten folders below
        // .hidden and H/.cfg are missing along with their hidden parents, and neither loop nor
        // H/up appears.
        const QStringList expected =
            tree.paths({u""_s, u"D/"_s, u"D/Daten/"_s, u"E/"_s, u"E/Alt/"_s, u"E/Alt/Daten/"_s,
                        u"F/"_s, u"F/daten/"_s, u"G/"_s, u"G/AltBriefe/"_s, u"G/Briefe/"_s,
                        u"G/Briefe/2020/"_s, u"H/"_s});
        // The same volume named twice (as a bind mount would) lists each folder once.
        QCOMPARE(scan({tree.root(), tree.root()}), expected);
    }

    void scanStaysOnItsVolume()
    {
        FolderTree tree;
        const QString mountPoint = tree.root() + u"G/Briefe/mnt"_s;
        QVERIFY(QDir().mkpath(mountPoint));
        if (QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"tmpfs"_s, mountPoint}) != 0)
            QSKIP("mounting a tmpfs needs root");
        // Declared after the tree, so it runs before the tree is destroyed: the tmpfs is gone when
        // the temporary folder is removed, even if a failed check leaves the test early.
        auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_s, {mountPoint}); });
        // Created after mounting, so inner lies on the tmpfs and not in the folder underneath it.
        QVERIFY(QDir().mkpath(mountPoint + u"/inner"_s));

        const QStringList folders = scan({tree.root()});
        // The sibling of the mount point is listed, which shows that the scan did pass through
        // G/Briefe and left out the mount alone.
        QVERIFY(folders.contains(tree.root() + u"G/Briefe/2020/"_s));
        QVERIFY(!folders.contains(mountPoint + u"/"_s));
        QVERIFY(!folders.contains(mountPoint + u"/inner/"_s));
        // Named as a volume of its own, the mount is scanned.
        QCOMPARE(scan({mountPoint}), QStringList({mountPoint + u"/"_s, mountPoint + u"/inner/"_s}));
    }

    void missingRootGivesNothing()
    {
        QTemporaryDir dir;
        QCOMPARE(scan({dir.path() + u"/fehlt/"_s}), QStringList());
    }

    // The rows fix the order of the choice. Folders whose last names match without regard to case
    // are collected first; those that hold the file win; if none does, those in exact case win;
    // failing that, all remain. For daten/ and a.txt three folders match, and E/Alt/Daten is
    // chosen for its file although F/daten has the exact case. For daten/ and b.txt no folder
    // holds the file, so F/daten wins.
    void candidates_data()
    {
        QTest::addColumn<QString>("pathPart");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("only one holds the file")
            << u"daten/"_s << u"a.txt"_s << QStringList{u"E/Alt/Daten/"_s};
        QTest::newRow("none holds it, exact case wins")
            << u"Daten/"_s << u"b.txt"_s << QStringList{u"D/Daten/"_s, u"E/Alt/Daten/"_s};
        QTest::newRow("lower case wins") << u"daten/"_s << u"b.txt"_s << QStringList{u"F/daten/"_s};
        QTest::newRow("no exact case: all")
            << u"DATEN/"_s << u"b.txt"_s
            << QStringList{u"D/Daten/"_s, u"E/Alt/Daten/"_s, u"F/daten/"_s};
        QTest::newRow("two names")
            << u"alt/daten/"_s << u"b.txt"_s << QStringList{u"E/Alt/Daten/"_s};
        QTest::newRow("leading slash, no trailing")
            << u"/E/Alt/Daten"_s << QString() << QStringList{u"E/Alt/Daten/"_s};
        // G/Briefe/2020 lies below the match, and G/AltBriefe only ends in the same letters; both
        // must stay out.
        QTest::newRow("whole names, not subfolders")
            << u"Briefe/"_s << QString() << QStringList{u"G/Briefe/"_s};
        QTest::newRow("not there") << u"Fehlt/"_s << QString() << QStringList();
        QTest::newRow("hidden folders are not in the list")
            << u".cfg/Daten/"_s << QString() << QStringList();
        // An empty part of a path matches nothing, where a plain comparison of endings would match
        // all folders.
        QTest::newRow("empty") << QString() << QString() << QStringList();
    }
    void candidates()
    {
        QFETCH(QString, pathPart);
        QFETCH(QString, fileName);
        QFETCH(QStringList, expected);
        FolderTree tree;
        TDirLoadThread thread({tree.root()});
        thread.startLoading();
        thread.wait();
        QVERIFY(thread.isDone());
        // The stray entry shows that the call replaces the old content of the list, also when it
        // finds nothing.
        QStringList result{u"left over"_s};
        QCOMPARE(thread.FindFolderCandidates(pathPart, fileName, result), !expected.isEmpty());
        QCOMPARE(result, tree.paths(expected));
    }

    void stopDuringScan()
    {
        FolderTree tree;
        TDirLoadThread thread({tree.root(), tree.root() + u"G/"_s});
        int seen = 0;
        // The stop is requested from within the hook at the second folder, so it surely falls into
        // the scan of the first root. The plain counter is read only after wait() has returned.
        thread.setScanHook([&](const QString &) {
            if (++seen == 2)
                thread.requestStop();
        });
        thread.startLoading();
        // The deadline turns a thread that ignores the request into a failed check instead of a
        // test that hangs.
        QVERIFY(thread.wait(QDeadlineTimer(10000)));
        QCOMPARE(seen, 2); // no folder after the request
        QVERIFY(!thread.isDone());
        QCOMPARE(thread.drivesScanned(), 0);
        // A stopped scan hands out no partial list, although one folder had already been passed
        // when the request came.
        QCOMPARE(thread.folders(), QStringList());
        QStringList result;
        QVERIFY(!thread.FindFolderCandidates(u"Daten/"_s, QString(), result));
        // Waiting for a stopped thread must end with false, since its list will never be complete.
        QVERIFY(!WaitForFolderList(thread, [](int, int) {}));
    }

    void stopBeforeStart()
    {
        FolderTree tree;
        TDirLoadThread thread({tree.root()});
        // The request must outlast startLoading(). If starting cleared it, the scan would run to
        // its end and isDone() would be true.
        thread.requestStop();
        thread.startLoading();
        QVERIFY(thread.wait(QDeadlineTimer(10000)));
        QVERIFY(!thread.isDone());
    }

    void waitForListReportsProgress()
    {
        FolderTree tree;
        TDirLoadThread thread({tree.root(), tree.root() + u"E/"_s});
        // Each folder is scanned only after the waiting caller has reported one more step, so
        // that the caller surely waits through several (the time-out only guards a broken wait).
        QSemaphore stepsReported;
        // Each hook call uses up one permit, and each reported step releases one. The hook is set
        // before the start so that the first folder is held back too.
        thread.setScanHook([&](const QString &) { stepsReported.tryAcquire(1, 30000); });
        QList<std::pair<int, int>> steps;
        thread.startLoading();
        QVERIFY(WaitForFolderList(thread, [&](int scanned, int toScan) {
            steps.append({scanned, toScan});
            stepsReported.release();
        }));
        QVERIFY(thread.isDone());
        // The first root alone has 13 folders in the list, each held back for a step, so a single
        // step cannot have been enough.
        QVERIFY(steps.size() > 1);
        for (const auto &[scanned, toScan] : steps) {
            QVERIFY(scanned >= 0 && scanned <= 2);
            QCOMPARE(toScan, 2);
        }
        QVERIFY(thread.folders().contains(tree.root() + u"E/Alt/Daten/"_s));
        // Done already: no step at all.
        QVERIFY(WaitForFolderList(thread, [](int, int) { QFAIL("no wait expected"); }));
    }
};

QTEST_GUILESS_MAIN(TestFolderList)
#include "tst_folderlist.moc"
