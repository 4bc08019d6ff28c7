// links: gui_contents Qt6::Widgets
// The contents page over a large archive: opening it until the page is filled against
// "unzip -Z1" on the same file, sorting by each column, marking all, none and inverted, and the
// memory of the listing per entry. Usage: bench_contents [archive.zip] [entries]; without an
// archive it makes one with Python's zipfile (100,000 entries unless told otherwise).
#include "core/contents/TZipArchiv.h"
#include "gui/contents/ContentsPage.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int Rounds = 3;

double MsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Best of a few rounds: the least disturbed by the other work on the machine.
double BestMs(const std::function<void()> &work)
{
    double best = 1e18;
    for (int round = 0; round < Rounds; ++round)
        best = std::min(best, MsOf(work));
    return best;
}

bool MakeArchive(const QString &path, int entries)
{
    const QString code = QStringLiteral(
        "import sys, zipfile, random\n"
        "random.seed(7)\n"
        "exts = ['.txt', '.doc', '.pdf', '.jpg', '.c', '.h', '.html', '.xml', '', '.TXT', '.png',"
        " '.odt', '.zip', '.py', '.md']\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
        "    for i in range(int(sys.argv[2])):\n"
        "        name = "
        "f'daten/ordner{random.randrange(2000):04d}/Datei{random.randrange(10**6):06d}"
        "{exts[i % len(exts)]}'\n"
        "        info = zipfile.ZipInfo(name, (2000 + i % 25, 1 + i % 12, 1 + i % 28, i % 24, i % "
        "60, 0))\n"
        "        z.writestr(info, b'x' * random.randrange(40))\n");
    return QProcess::execute(QStringLiteral("python3"),
                             {QStringLiteral("-c"), code, path, QString::number(entries)}) == 0;
}

long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QStringList arguments = application.arguments();
    QString archive = arguments.value(1);
    const int entries = arguments.value(2, QStringLiteral("100000")).toInt();
    if (archive.isEmpty()) {
        archive = dir.filePath(QStringLiteral("bench.zip"));
        if (!MakeArchive(archive, entries)) {
            std::fprintf(stderr, "cannot make the archive\n");
            return 1;
        }
    }

    const double unzipMs = BestMs([&] {
        QProcess unzip;
        unzip.setStandardOutputFile(QProcess::nullDevice());
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
        unzip.waitForFinished(-1);
    });

    TQuellInfosList groups;
    TZipArchiv directory(groups);
    ContentsPage page(directory);
    page.resize(1000, 700);
    page.show();
    auto *list = page.findChild<QTableView *>(QStringLiteral("LVInhalt"));
    QApplication::processEvents();

    const long before = ResidentKb();
    // The first opening also fills the file type cache; later ones show the usual case.
    const double firstOpenMs = MsOf([&] {
        (void)page.LoadContents(archive);
        QApplication::processEvents();
    });
    const long after = ResidentKb();
    const double openMs = BestMs([&] {
        (void)page.LoadContents(archive);
        QApplication::processEvents();
    });
    const qsizetype rows = list->model()->rowCount();
    std::printf("archive: %s, %lld entries\n", qPrintable(archive), qlonglong(rows));
    std::printf("unzip -Z1:                  %8.1f ms\n", unzipMs);
    std::printf("open until filled (first):  %8.1f ms\n", firstOpenMs);
    std::printf("open until filled (again):  %8.1f ms  (unzip -Z1 + %.1f ms)\n", openMs,
                openMs - unzipMs);
    std::printf("resident memory of listing: %8ld KB, %.0f bytes per entry\n", after - before,
                rows ? double(after - before) * 1024.0 / double(rows) : 0.0);

    const auto click = [&](int column) {
        return MsOf([&] {
            emit list->horizontalHeader()->sectionClicked(column);
            QApplication::processEvents();
        });
    };
    for (int column = 0; column < 7; ++column) {
        const double first = click(column);
        const double flipped = click(column);
        std::printf("sort column %d: %8.1f ms, reversed %8.1f ms\n", column, first, flipped);
    }
    const auto trigger = [&](const char *name) {
        QAction *action = page.findChild<QAction *>(QString::fromLatin1(name));
        return BestMs([&] {
            action->trigger();
            QApplication::processEvents();
        });
    };
    std::printf("mark all:     %8.1f ms\n", trigger("AcIhnMarkAlles"));
    std::printf("mark none:    %8.1f ms\n", trigger("AcIhnUnmarkAlles"));
    std::printf("invert:       %8.1f ms\n", trigger("AcInhMarkUmdrehen"));
    // Scattered marks: every entry of one type, with the list sorted by name.
    emit list->horizontalHeader()->sectionClicked(0);
    list->setCurrentIndex(list->model()->index(0, 0));
    std::printf("mark type:    %8.1f ms\n", trigger("AcInhMarkExt"));
    std::printf("invert type:  %8.1f ms\n", trigger("AcInhMarkUmdrehen"));
    std::printf("sort marked:  %8.1f ms\n", click(2));
    return 0;
}
