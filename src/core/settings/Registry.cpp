#include "core/settings/Registry.h"

#include "core/settings/RegistryTextFormat.h"
#include "core/settings/SettingsStore.h"

#include <QSettings>

#include <limits>
#include <optional>

namespace {

QString KeyPath(const QString &subkey)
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
bool IsValueName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
           name != RegistryTextFormat::KeyMarker;
}

QString MarkerOf(const QString &path)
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
QString OpenKey(const QString &subkey, KeyAccess access)
{
    const QString path = KeyPath(subkey);
    SettingsStore &store = SettingsStore::instance();
    QSettings &settings = store.settings();
    if (settings.contains(MarkerOf(path)))
        return path;
    if (access == KeyAccess::Read && store.fileExistedAtOpen()) {
        for (qsizetype end = ProductKey.size(); end != -1; end = path.indexOf(u'/', end + 1))
            store.addKeyOpenedByReading(path.left(end));
        store.addKeyOpenedByReading(path);
        return path;
    }
    for (qsizetype end = ProductKey.size(); end != -1; end = path.indexOf(u'/', end + 1)) {
        if (!settings.contains(MarkerOf(path.left(end))))
            settings.setValue(MarkerOf(path.left(end)), QString());
    }
    settings.setValue(MarkerOf(path), QString());
    SettingsStore::instance().commit();
    return path;
}

std::optional<QVariant> ReadValue(const QString &subkey, const QString &name, QMetaType::Type type)
{
    const QString path = OpenKey(subkey, KeyAccess::Read);
    if (!IsValueName(name))
        return std::nullopt;
    const QVariant value = SettingsStore::instance().settings().value(path + u'/' + name);
    if (value.typeId() != type)
        return std::nullopt;
    return value;
}

void WriteValue(const QString &subkey, const QString &name, const QVariant &value)
{
    const QString path = OpenKey(subkey, KeyAccess::Write);
    if (!IsValueName(name))
        return;
    SettingsStore::instance().settings().setValue(path + u'/' + name, value);
    SettingsStore::instance().commit();
}

} // namespace

QString RegReadString(const QString &subkey, const QString &name, const QString &defaultValue)
{
    const std::optional<QVariant> value = ReadValue(subkey, name, QMetaType::QString);
    if (!value || value->toString().isEmpty())
        return defaultValue;
    return value->toString();
}

bool RegReadBool(const QString &subkey, const QString &name, bool defaultValue)
{
    const std::optional<QVariant> value = ReadValue(subkey, name, QMetaType::Int);
    return value ? value->toInt() != 0 : defaultValue;
}

qint32 RegReadInteger(const QString &subkey, const QString &name, qint32 defaultValue)
{
    const std::optional<QVariant> value = ReadValue(subkey, name, QMetaType::Int);
    return value ? value->toInt() : defaultValue;
}

bool RegReadBinary(const QString &subkey, const QString &name, QByteArray &buffer, qsizetype size)
{
    const std::optional<QVariant> value = ReadValue(subkey, name, QMetaType::QByteArray);
    if (!value || value->toByteArray().size() != size)
        return false;
    buffer = value->toByteArray();
    return true;
}

qint32 RegDataSize(const QString &subkey, const QString &name)
{
    const QString path = OpenKey(subkey, KeyAccess::Read);
    if (!IsValueName(name))
        return -1;
    const QVariant value = SettingsStore::instance().settings().value(path + u'/' + name);
    switch (value.typeId()) {
    case QMetaType::Int:
        return 4;
    case QMetaType::QByteArray:
        return qint32(
            qMin<qsizetype>(value.toByteArray().size(), std::numeric_limits<qint32>::max()));
    case QMetaType::QString:
        return qint32(qMin<qsizetype>(value.toString().toUtf8().size() + 1,
                                      std::numeric_limits<qint32>::max()));
    default:
        return -1;
    }
}

void RegWriteString(const QString &subkey, const QString &name, const QString &value)
{
    WriteValue(subkey, name, value);
}

void RegWriteBool(const QString &subkey, const QString &name, bool value)
{
    WriteValue(subkey, name, value ? 1 : 0);
}

void RegWriteInteger(const QString &subkey, const QString &name, qint32 value)
{
    WriteValue(subkey, name, int(value));
}

void RegWriteBinary(const QString &subkey, const QString &name, const QByteArray &value)
{
    WriteValue(subkey, name, value);
}

bool RegKeyExists(const QString &subkey)
{
    const QString path = KeyPath(subkey);
    return SettingsStore::instance().settings().contains(MarkerOf(path)) ||
           SettingsStore::instance().isKeyOpenedByReading(path);
}
