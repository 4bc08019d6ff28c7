/*
 * Reads and writes typed values in the shared SettingsStore, with subkeys resolved below the
 * product key. The public read and write functions go through readValue or writeValue, which first
 * open the key and then check the value name. An existing key is known by its marker entry, or by
 * the store's record of keys opened by reading. Stored types are compared exactly, so the write
 * functions must produce the same types the read functions ask for.
 */
#include "core/settings/Registry.h"

#include "core/settings/RegistryTextFormat.h"
#include "core/settings/SettingsStore.h"

#include <QSettings>

#include <limits>
#include <optional>

namespace {

// Splits at both separators and drops empty parts, so "\Status//DlgKommentar" gives the product
// key followed by "/Status/DlgKommentar".
QString keyPath(const QString &subkey)
{
    QString path = ProductKey;
    for (const QStringView part : QStringView(subkey).split(u'\\')) {
        for (const QStringView inner : part.split(u'/')) {
            if (!inner.isEmpty())
                path += u'/' + inner;
        }
    }
    return path;
}

// A name QSettings would split into a subkey, or the name that marks a key, is not a value name
// the store can hold.
bool isValueName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
           name != RegistryTextFormat::KeyMarker;
}

QString markerOf(const QString &path)
{
    return path + u'/' + RegistryTextFormat::KeyMarker;
}

enum class KeyAccess
{
    Read,
    Write
};

// Opens the key as the registry would with full access: it is created when missing, together
// with the keys between it and the product key. Reading a settings file that exists creates
// the missing key in memory only: rewriting the file for it would change a file no setting
// changed and drop the lines its reader skipped. The key reaches the file with a write into it.
QString openKey(const QString &subkey, KeyAccess access)
{
    const QString path = keyPath(subkey);
    SettingsStore &store = SettingsStore::instance();
    QSettings &settings = store.settings();
    if (settings.contains(markerOf(path)))
        return path;
    if (access == KeyAccess::Read && store.fileExistedAtOpen()) {
        // The product key contains slashes itself, so the walk starts at its full length. For
        // "Status/DlgKommentar" it records the product key and then "Status" below it; the full
        // path has no slash after it and is added separately.
        for (qsizetype end = ProductKey.size(); end != -1; end = path.indexOf(u'/', end + 1))
            store.addKeyOpenedByReading(path.left(end));
        store.addKeyOpenedByReading(path);
        return path;
    }
    for (qsizetype end = ProductKey.size(); end != -1; end = path.indexOf(u'/', end + 1)) {
        if (!settings.contains(markerOf(path.left(end))))
            settings.setValue(markerOf(path.left(end)), QString());
    }
    settings.setValue(markerOf(path), QString());
    // Reached only when the key's own marker was missing, so opening a key already marked costs no
    // commit.
    SettingsStore::instance().commit();
    return path;
}

// The key is opened before the name is checked, so even a rejected name leaves its key existing.
// Nothing is converted: the text "5" read as an integer counts as missing, as does an absent
// value, whose invalid variant matches no requested type.
std::optional<QVariant> readValue(const QString &subkey, const QString &name, QMetaType::Type type)
{
    const QString path = openKey(subkey, KeyAccess::Read);
    if (!isValueName(name))
        return std::nullopt;
    const QVariant value = SettingsStore::instance().settings().value(path + u'/' + name);
    if (value.typeId() != type)
        return std::nullopt;
    return value;
}

void writeValue(const QString &subkey, const QString &name, const QVariant &value)
{
    const QString path = openKey(subkey, KeyAccess::Write);
    if (!isValueName(name))
        return;
    SettingsStore::instance().settings().setValue(path + u'/' + name, value);
    // Each value is committed on its own, so a caller writing several values commits after every
    // one.
    SettingsStore::instance().commit();
}

} // namespace

QString RegReadString(const QString &subkey, const QString &name, const QString &defaultValue)
{
    const std::optional<QVariant> value = readValue(subkey, name, QMetaType::QString);
    if (!value || value->toString().isEmpty())
        return defaultValue;
    return value->toString();
}

bool RegReadBool(const QString &subkey, const QString &name, bool defaultValue)
{
    const std::optional<QVariant> value = readValue(subkey, name, QMetaType::Int);
    return value ? value->toInt() != 0 : defaultValue;
}

qint32 RegReadInteger(const QString &subkey, const QString &name, qint32 defaultValue)
{
    const std::optional<QVariant> value = readValue(subkey, name, QMetaType::Int);
    return value ? value->toInt() : defaultValue;
}

bool RegReadBinary(const QString &subkey, const QString &name, QByteArray &buffer, qsizetype size)
{
    const std::optional<QVariant> value = readValue(subkey, name, QMetaType::QByteArray);
    if (!value || value->toByteArray().size() != size)
        return false;
    buffer = value->toByteArray();
    return true;
}

qint32 RegDataSize(const QString &subkey, const QString &name)
{
    const QString path = openKey(subkey, KeyAccess::Read);
    if (!isValueName(name))
        return -1;
    const QVariant value = SettingsStore::instance().settings().value(path + u'/' + name);
    switch (value.typeId()) {
    case QMetaType::Int:
        return 4;
    case QMetaType::QByteArray:
        return qint32(
            qMin<qsizetype>(value.toByteArray().size(), std::numeric_limits<qint32>::max()));
    case QMetaType::QString:
        // "ä" takes two bytes in UTF-8, so with the terminating zero it counts as 3. The limit is
        // applied before narrowing, which keeps a huge size from turning negative and looking like
        // a missing value.
        return qint32(qMin<qsizetype>(value.toString().toUtf8().size() + 1,
                                      std::numeric_limits<qint32>::max()));
    default:
        return -1;
    }
}

void RegWriteString(const QString &subkey, const QString &name, const QString &value)
{
    writeValue(subkey, name, value);
}

void RegWriteBool(const QString &subkey, const QString &name, bool value)
{
    // Stored as an int because RegReadBool asks for that type; a bool variant would not match and
    // the default would come back.
    writeValue(subkey, name, value ? 1 : 0);
}

void RegWriteInteger(const QString &subkey, const QString &name, qint32 value)
{
    writeValue(subkey, name, int(value));
}

void regWriteBinary(const QString &subkey, const QString &name, const QByteArray &value)
{
    writeValue(subkey, name, value);
}

// Builds the path without openKey, so asking does not create the key. Both places are checked
// because a key opened by reading may have no marker in the settings yet.
bool regKeyExists(const QString &subkey)
{
    const QString path = keyPath(subkey);
    return SettingsStore::instance().settings().contains(markerOf(path)) ||
           SettingsStore::instance().isKeyOpenedByReading(path);
}
