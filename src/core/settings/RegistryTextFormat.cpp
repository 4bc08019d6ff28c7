#include "core/settings/RegistryTextFormat.h"

#include "core/util/Cp1252.h"
#include "core/util/FileReplacer.h"

#include <QFileDevice>
#include <QMap>
#include <QStringDecoder>

#include <limits>
#include <optional>

const QString RegistryTextFormat::KeyMarker = QStringLiteral("@");

namespace {

const QByteArray FileHeader = QByteArrayLiteral("Windows Registry Editor Version 5.00\n");

// The program's own values take a few kilobytes. A far larger file is not a settings file of
// ours, and reading it whole could exhaust memory before the program has even started.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

// ---- reading ----------------------------------------------------------------------------------

// Exports written by Windows are UTF-16 with a byte order mark; ours are UTF-8 (a byte order
// mark is skipped by the decoder).
QString decodeFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(QByteArrayView(bytes).sliced(2));
    // A file saved by hand in the old single-byte code page is read as such rather than with
    // its umlauts lost.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? Cp1252::toUnicode(bytes) : text;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads a quoted text starting at pos (which holds the opening quote) and moves pos past the
// closing quote. No closing quote (a truncated line) gives nothing.
std::optional<QString> readQuoted(QStringView line, qsizetype &pos)
{
    QString text;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"') {
            pos = i + 1;
            return text;
        }
        if (c != u'\\' || i + 1 == line.size()) {
            text.append(c);
            continue;
        }
        const QChar next = line.at(++i);
        if (next == u'r') {
            text.append(u'\r');
        } else if (next == u'n') {
            text.append(u'\n');
        } else if (next == u't') {
            text.append(u'\t');
        } else if (next == u'x' && i + 2 < line.size() && hexDigit(line.at(i + 1)) >= 0 &&
                   hexDigit(line.at(i + 2)) >= 0) {
            text.append(QChar(char16_t(hexDigit(line.at(i + 1)) * 16 + hexDigit(line.at(i + 2)))));
            i += 2;
        } else {
            // "\\", "\"" and, leniently, any other escaped character stand for themselves.
            text.append(next);
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> parseHexBytes(QStringView text)
{
    QByteArray bytes;
    if (text.trimmed().isEmpty())
        return bytes; // "hex:" alone is an empty block
    bytes.reserve(text.size() / 3 + 1);
    for (QStringView part : text.split(u',')) {
        part = part.trimmed();
        if (part.isEmpty() || part.size() > 2)
            return std::nullopt;
        int value = 0;
        for (const QChar c : part) {
            const int digit = hexDigit(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.append(char(value));
    }
    return bytes;
}

std::optional<int> parseDword(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint32(digit);
    }
    return static_cast<int>(value);
}

// The data part after "=": a string, a dword, bytes, or a string that may hold variables
// (hex(2), read without expansion like a plain string). Everything else counts as missing.
std::optional<QVariant> parseData(QStringView data)
{
    data = data.trimmed();
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        const std::optional<QString> text = readQuoted(data, pos);
        if (!text || pos != data.size())
            return std::nullopt;
        return QVariant(*text);
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        if (const std::optional<int> value = parseDword(data.sliced(6)))
            return QVariant(*value);
        return std::nullopt;
    }
    if (data.startsWith(u"hex:", Qt::CaseInsensitive)) {
        if (const std::optional<QByteArray> bytes = parseHexBytes(data.sliced(4)))
            return QVariant(*bytes);
        return std::nullopt;
    }
    if (data.startsWith(u"hex(2):", Qt::CaseInsensitive)) {
        const std::optional<QByteArray> bytes = parseHexBytes(data.sliced(7));
        if (!bytes)
            return std::nullopt;
        QString text = QStringDecoder(QStringDecoder::Utf16LE)(*bytes);
        const qsizetype end = text.indexOf(QChar(0));
        return QVariant(end < 0 ? text : text.left(end));
    }
    return std::nullopt;
}

// "Software\A\B" -> "Software/A/B"; empty parts are left out so that a hand-written "[A\\B]"
// cannot produce a key QSettings would read differently. A part holding "/" gives no group (its
// values count as missing): "[A\/B]" would become "A//B", which a save writes as "[A\B]", so
// the values would move to another key.
QString sectionToGroup(QStringView section)
{
    QStringList parts;
    for (const QStringView part : section.split(u'\\')) {
        if (part.contains(u'/'))
            return QString();
        if (!part.trimmed().isEmpty())
            parts.append(part.toString());
    }
    return parts.join(u'/');
}

class Reader
{
public:
    explicit Reader(QSettings::SettingsMap &map) : m_map(map) {}

    void line(QStringView text)
    {
        text = text.trimmed();
        if (m_continued) {
            if (isHexContinuation(text)) {
                m_pending.append(text);
                takePending();
                return;
            }
            // Not bytes: the block ended too early, and this line is one of its own.
            m_continued = false;
            value(m_pending);
        }
        if (text.isEmpty() || text.startsWith(u';'))
            return;
        if (text.startsWith(u'[')) {
            section(text);
            return;
        }
        m_pending = text.toString();
        takePending();
    }

    void finish()
    {
        if (m_continued)
            value(m_pending);
    }

private:
    // A block of bytes may go on in the next line after a trailing "\\"; no other value may,
    // so that a string cut off after a backslash cannot swallow the lines that follow.
    void takePending()
    {
        m_continued = m_pending.endsWith(u'\\') && isHexValue(m_pending);
        if (m_continued) {
            m_pending.chop(1);
            return;
        }
        value(m_pending);
        m_pending.clear();
    }

    static bool isHexValue(QStringView text)
    {
        const qsizetype equals = text.lastIndexOf(u'=');
        return equals >= 0 &&
               text.sliced(equals + 1).trimmed().startsWith(u"hex", Qt::CaseInsensitive);
    }

    static bool isHexContinuation(QStringView text)
    {
        for (const QChar c : text) {
            if (hexDigit(c) < 0 && c != u',' && c != u'\\' && !c.isSpace())
                return false;
        }
        return true;
    }

    void section(QStringView text)
    {
        m_group.clear();
        if (!text.endsWith(u']') || text.startsWith(u"[-"))
            return; // unreadable or a deletion: its values are left out
        m_group = sectionToGroup(text.sliced(1, text.size() - 2));
        if (!m_group.isEmpty() && !m_map.contains(key(RegistryTextFormat::KeyMarker)))
            m_map.insert(key(RegistryTextFormat::KeyMarker), QString());
    }

    void value(QStringView text)
    {
        if (m_group.isEmpty())
            return;
        QString name;
        qsizetype pos = 0;
        if (text.startsWith(u'@')) {
            name = RegistryTextFormat::KeyMarker;
            pos = 1;
        } else if (text.startsWith(u'"')) {
            const std::optional<QString> quoted = readQuoted(text, pos);
            if (!quoted)
                return;
            name = *quoted;
        }
        // QSettings would read a "/" in a name as a key separator; such a value is not ours.
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
            return;
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
        if (pos >= text.size() || text.at(pos) != u'=')
            return;
        if (const std::optional<QVariant> data = parseData(text.sliced(pos + 1)))
            m_map.insert(key(name), *data);
    }

    QString key(const QString &name) const { return m_group + u'/' + name; }

    QSettings::SettingsMap &m_map;
    QString m_group;
    QString m_pending;
    bool m_continued = false;
};

// ---- writing ----------------------------------------------------------------------------------

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'"');
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"') {
            out.append(u'\\');
            out.append(c);
        } else if (c == u'\r') {
            out.append(QLatin1StringView("\\r"));
        } else if (c == u'\n') {
            out.append(QLatin1StringView("\\n"));
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            out.append(QString::asprintf("\\x%02x", c.unicode()));
        } else {
            out.append(c);
        }
    }
    out.append(u'"');
    return out;
}

QString dataText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::asprintf("dword:%08x", value.toUInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // Only what fits into 32 bits is an integer of the store; anything else stays readable.
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (ok && n >= std::numeric_limits<qint32>::min() &&
            n <= std::numeric_limits<quint32>::max())
            return QString::asprintf("dword:%08x", quint32(n));
        return quoted(value.toString());
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QStringLiteral("hex:") + QString::fromLatin1(bytes.toHex(','));
    }
    default:
        return quoted(value.toString());
    }
}

struct Section
{
    bool marked = false;
    QList<std::pair<QString, QVariant>> values;
};

} // namespace

QSettings::Format RegistryTextFormat::format()
{
    static const QSettings::Format registered = QSettings::registerFormat(
        QStringLiteral("reg"), &RegistryTextFormat::read, &RegistryTextFormat::write);
    return registered;
}

bool RegistryTextFormat::read(QIODevice &device, QSettings::SettingsMap &map)
{
    // Read in pieces: asking for the whole limit at once makes QIODevice allocate all of it,
    // 16 MiB for every file however small.
    constexpr qint64 Piece = 64 * 1024;
    QByteArray bytes;
    while (bytes.size() <= MaxFileSize) {
        const QByteArray piece = device.read(Piece);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > MaxFileSize)
        return true; // every value counts as missing
    const QString text = decodeFile(bytes);
    Reader reader(map);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        reader.line(QStringView(text).sliced(start, end - start));
        start = end + 1;
    }
    reader.finish();
    return true;
}

bool RegistryTextFormat::write(QIODevice &device, const QSettings::SettingsMap &map)
{
    // The map is ordered by whole key, which interleaves a key's values with its subkeys'.
    QMap<QString, Section> sections;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(u'/');
        if (slash <= 0)
            continue; // a value outside every key has no place in the file
        Section &section = sections[it.key().left(slash)];
        const QString name = it.key().mid(slash + 1);
        if (name == KeyMarker && it.value().typeId() == QMetaType::QString &&
            it.value().toString().isEmpty())
            section.marked = true;
        else
            section.values.append({name, it.value()});
    }

    QByteArray out = FileHeader;
    for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
        QString block =
            QStringLiteral("\n[") + QString(it.key()).replace(u'/', u'\\') + QStringLiteral("]\n");
        for (const auto &[name, value] : it.value().values) {
            block += (name == KeyMarker ? QStringLiteral("@") : quoted(name)) + u'=' +
                     dataText(value) + u'\n';
        }
        out += block.toUtf8();
    }
    // QSettings hands us the temporary file of its QSaveFile and renames it when we return true.
    // Qt's own buffered write would let that rename happen after the data failed to reach a full
    // disk, so the bytes go to the file directly and must be synced before we agree.
    if (auto *file = qobject_cast<QFileDevice *>(&device); file && file->handle() >= 0)
        return FileReplacer::writeAllAndSync(file->handle(), out);
    return device.write(out) == out.size();
}
