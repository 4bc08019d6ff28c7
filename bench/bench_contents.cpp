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

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int Rounds = 3;
constexpr int SortRounds = 5;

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

// Names as a user's tree has them: folders in a few levels, mixed case, digits, dates and
// separators, German words with umlauts and "ß" in about one name in eight, a few names in
// other scripts; entries of one folder follow each other, as a walk over a tree stores them.
// Processor time of the whole process, all its threads.
double CpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool MakeArchive(const QString &path, int entries)
{
    const QString code = QStringLiteral(R"(
import sys, zipfile, random, warnings
warnings.simplefilter('ignore')
random.seed(7)
plain = ['Bericht', 'Rechnung', 'Angebot', 'Protokoll', 'Notizen', 'Foto', 'Urlaub', 'Projekt',
         'Daten', 'Vertrag', 'Liste', 'Entwurf', 'Kopie', 'Brief', 'Steuer', 'Backup', 'README',
         'Makefile', 'index', 'main', 'config', 'setup', 'test', 'util', 'IMG', 'DSC', 'scan',
         'notes', 'draft', 'final', 'v2', 'Copy of', 'Neuer Ordner', 'Kunde', 'Archiv']
german = ['Übersicht', 'Änderungen', 'Prüfung', 'Größe', 'Grüße', 'Lösung', 'Bücher', 'Müller',
          'Straße', 'Jörg', 'Café', 'Résumé', 'Ärzte', 'Zürich', 'Bäckerei', 'Öl']
other = ['Москва', '東京', 'Ελλάδα', 'naïve', 'Øresund', 'Łódź', 'İstanbul', 'Čapek']
exts = ['.txt', '.doc', '.pdf', '.jpg', '.JPG', '.c', '.h', '.html', '.xml', '', '.png', '.odt',
        '.zip', '.py', '.md', '.tar.gz', '.docx', '.xlsx']
def word():
    r = random.random()
    w = random.choice(other if r < 0.008 else german if r < 0.09 else plain)
    c = random.random()
    return w.lower() if c < 0.15 else w.upper() if c < 0.2 else w
def stem():
    parts = [word()] + ([word()] if random.random() < 0.4 else [])
    n = random.random()
    if n < 0.6:
        parts.append(str(random.randrange(10 ** random.randint(1, 5))).zfill(random.choice([0, 2, 4])))
    elif n < 0.7:
        parts.append(f'{random.randrange(1995, 2025)}-{random.randint(1, 12):02d}-{random.randint(1, 28):02d}')
    return random.choice(['', '_', '-', ' ', '.']).join(parts)
folders = ['Dokumente/', 'Bilder/', 'Projekte/', 'src/', 'Musik/', 'Eigene Dateien/']
while len(folders) < 3000:
    parent = random.choice(folders)
    if parent.count('/') < 4:
        folders.append(parent + stem() + '/')
count = int(sys.argv[2])
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    for i in range(count):
        folder = folders[i * len(folders) // count]
        info = zipfile.ZipInfo(folder + stem() + random.choice(exts),
                               (2000 + i % 25, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0))
        z.writestr(info, b'x' * random.randrange(40))
)");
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

    page.setSortState(-1, false);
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
    // Each column's first sort after a fresh listing, when its keys are made, and the sort in
    // the other direction; the median of a few listings, the processor time of the process
    // beside the time on the clock (on a busy machine the clock also counts others' work).
    std::printf("first sort after listing, median of %d (ms):   clock  processor  reversed\n",
                SortRounds);
    for (int column = 0; column < 7; ++column) {
        std::vector<double> first;
        std::vector<double> firstCpu;
        std::vector<double> flipped;
        for (int round = 0; round < SortRounds; ++round) {
            page.setSortState(-1, false);
            (void)page.LoadContents(archive);
            QApplication::processEvents();
            const double cpuBefore = CpuMs();
            first.push_back(click(column));
            firstCpu.push_back(CpuMs() - cpuBefore);
            flipped.push_back(click(column));
        }
        const QString caption = list->model()->headerData(column, Qt::Horizontal).toString();
        std::printf("sort column %d %s %8.1f %8.1f %8.1f\n", column,
                    qPrintable(caption.leftJustified(12)), Median(first), Median(firstCpu),
                    Median(flipped));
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
