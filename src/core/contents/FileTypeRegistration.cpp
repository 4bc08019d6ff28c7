#include "core/contents/FileTypeRegistration.h"

#include <QLocale>
#include <QMimeDatabase>

namespace {

// QMimeType picks its comment by the default locale; the program speaks German whatever the
// user's regional settings are, so the lookup asks in German and restores the locale after.
class GermanDefaultLocale
{
public:
    GermanDefaultLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanDefaultLocale() { QLocale::setDefault(m_previous); }
    GermanDefaultLocale(const GermanDefaultLocale &) = delete;
    GermanDefaultLocale &operator=(const GermanDefaultLocale &) = delete;

private:
    QLocale m_previous;
};

} // namespace

std::optional<FileTypeRegistration> lookupFileTypeRegistration(const QString &extension)
{
    if (extension.size() < 2)
        return std::nullopt;
    static const QMimeDatabase database;
    // A fixed stem keeps whole-name patterns ("Makefile", "README*") from matching by accident.
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("x") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    FileTypeRegistration registration;
    {
        const GermanDefaultLocale german;
        registration.description = type.comment();
    }
    if (registration.description.isEmpty())
        return std::nullopt;
    registration.iconNames = QStringList{type.iconName(), type.genericIconName()};
    registration.iconNames.removeAll(QString());
    return registration;
}

QString unregisteredTypeDescription(const QString &extension)
{
    return QStringLiteral("Datei ") + extension.mid(1).toUpper();
}
