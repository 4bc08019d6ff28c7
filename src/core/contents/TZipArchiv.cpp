#include "core/contents/TZipArchiv.h"

#include "core/contents/FileTypeRegistration.h"
#include "core/util/PathUtils.h"
#include "core/zip/ListedEntry.h"
#include "core/zip/ZipReader.h"

#include <QDate>

#include <algorithm>

namespace {

// Description used until the file type descriptions provide their lookup.
int fallbackFileType(const QString &extension, QString &description)
{
    description = unregisteredTypeDescription(extension);
    return -1;
}

double daysSince1899(int year, int month, int day, int hour, int minute)
{
    const QDate date(year, month, day);
    const qint64 days = date.isValid() ? QDate(1899, 12, 30).daysTo(date) : 0;
    return double(days) + double(hour * 60 + minute) / (24.0 * 60.0);
}

} // namespace

TZipArchiv::TZipArchiv(TQuellInfosList &groups)
    : m_groups(groups), m_fileTypeLookup(fallbackFileType)
{}

TZipArchiv::~TZipArchiv() = default;

bool TZipArchiv::Open(const QString &archivePath)
{
    ClearEntries();
    m_extensions.clear();
    m_archivePath = archivePath;
    m_groups.clear();
    m_typeCache.clear();
    m_totalCompressed = m_totalUncompressed = 0;
    m_totalFactor = 0;
    m_commentLength = 0;

    ZipReader reader;
    if (!reader.open(archivePath))
        return false;
    m_entries.reserve(reader.entries().size());
    for (const ListedEntry &listed : reader.entries())
        SendApplicationMessage(listed);
    applyListing(reader);
    m_groups.build(m_entries);
    // The listing's reader has the comment at hand; a second opening would cost a second read
    // of the whole central directory.
    if (HasComment())
        m_comment = commentText(reader.comment());
    return true;
}

void TZipArchiv::applyListing(const ZipReader &reader)
{
    m_totalCompressed = reader.TotalSizeComp();
    m_totalUncompressed = reader.TotalSize();
    m_totalFactor = reader.CompFactor();
    m_commentLength = reader.cchComment();
}

bool TZipArchiv::ReadComment()
{
    ZipReader reader;
    if (!reader.open(m_archivePath))
        return false;
    m_comment = commentText(reader.comment());
    return true;
}

QString TZipArchiv::commentText(const QString &comment)
{
    QString text = comment;
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void TZipArchiv::Reset()
{
    ClearEntries();
    m_extensions.clear();
    m_archivePath.clear();
}

void TZipArchiv::ClearEntries()
{
    m_byPath.clear();
    m_byName.clear();
    m_indexBuilt = false;
    m_entries.clear();
}

TZipEntry *TZipArchiv::GetEntry(qsizetype index) const
{
    return index >= 0 && index < EntryCount() ? m_entries[size_t(index)].get() : nullptr;
}

TZipEntry *TZipArchiv::FindEntry(const QString &filePath) const
{
    if (m_entries.empty())
        return nullptr;
    if (!m_indexBuilt)
        buildIndex();
    // No drive part here: the leading "/" takes the place of "C:\".
    QString rest = filePath.startsWith(PathDelimiter) ? filePath.mid(1) : filePath;
    // From the longest tail of the path to the shortest, so that longer matches win.
    for (qsizetype separator = rest.indexOf(PathDelimiter); separator >= 0;
         separator = rest.indexOf(PathDelimiter)) {
        if (TZipEntry *entry = m_byPath.find(rest))
            return entry;
        rest.remove(0, separator + 1);
    }
    return m_byName.find(rest);
}

void TZipArchiv::AddEntry(std::unique_ptr<TZipEntry> entry)
{
    m_entries.push_back(std::move(entry));
    m_indexBuilt = false; // rebuilt by the next FindEntry
}

void TZipArchiv::buildIndex() const
{
    m_byPath.clear();
    m_byName.clear();
    m_byPath.reserve(EntryCount());
    m_byName.reserve(EntryCount());
    // Entries of one folder follow each other: the folded folder is reused while it lasts.
    QString path;
    QString foldedPath;
    for (const auto &entry : m_entries) {
        if (entry->Path != path) {
            path = entry->Path;
            foldedPath = path.toCaseFolded();
        }
        const QString foldedName = entry->Name.toCaseFolded();
        m_byPath.add(foldedPath + foldedName, entry.get());
        m_byName.add(foldedName, entry.get());
    }
    m_indexBuilt = true;
}

void TZipArchiv::AddExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    const auto at =
        std::lower_bound(m_extensions.begin(), m_extensions.end(), lower,
                         [](const Extension &e, const QString &x) { return e.Ext < x; });
    if (at == m_extensions.end() || at->Ext != lower)
        m_extensions.insert(at, Extension{lower, false});
}

void TZipArchiv::SendApplicationMessage(const ListedEntry &listed)
{
    // Two-digit years and years since 1900 both decode.
    const int year = listed.year < 50 ? 2000 + listed.year : 1900 + listed.year;
    // The reader delivers "/" as the folder separator; a "\" is part of a name.
    const QString &name = listed.name;
    const qsizetype separator = name.lastIndexOf(PathDelimiter);
    auto entry = std::make_unique<TZipEntry>();
    entry->Name = name.mid(separator + 1);
    if (entry->Name.isEmpty())
        return; // a folder entry
    // Entries of one folder follow each other; sharing the previous entry's Path saves a copy
    // per entry in large archives.
    const QStringView path = QStringView(name).left(separator + 1);
    entry->Path = !m_entries.empty() && m_entries.back()->Path == path ? m_entries.back()->Path
                                                                       : path.toString();
    entry->DateTime = daysSince1899(year, listed.month, listed.day, listed.hour, listed.minute);
    entry->Size = listed.size;
    entry->CompressedSize = listed.compressedSize;
    entry->Factor = quint16(listed.factor & 0xFFFF);
    entry->Crc = listed.crc;
    entry->Encrypted = listed.cryptMark;
    const QString extension = entry->extension();
    const bool known = typeOf(extension, *entry);
    AddEntry(std::move(entry));
    if (!known)
        AddExtension(extension);
}

bool TZipArchiv::typeOf(const QString &extension, TZipEntry &entry)
{
    auto cached = m_typeCache.constFind(extension);
    const bool known = cached != m_typeCache.cend();
    if (!known) {
        QString description;
        const int icon = m_fileTypeLookup(extension, description);
        cached = m_typeCache.insert(extension, {description, icon});
    }
    entry.TypeName = cached->first;
    entry.IconIndex = cached->second;
    return known;
}

void TZipArchiv::setFileTypeLookup(FileTypeLookup lookup)
{
    m_fileTypeLookup = lookup ? std::move(lookup) : FileTypeLookup(fallbackFileType);
    m_typeCache.clear();
}

TQuellInfosList &QuellInfosList()
{
    static TQuellInfosList list;
    return list;
}

TZipArchiv &ZipArchiv()
{
    static TZipArchiv archive(QuellInfosList());
    return archive;
}
