#include "core/settings/TemplateList.h"

#include "core/util/TextUtils.h"

#include <QCollator>

#include <algorithm>

namespace {

QCollator CaseInsensitiveCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

bool AddTemplate(QStringList &templates, const QString &line)
{
    const QCollator collator = CaseInsensitiveCollator();
    const auto position = std::lower_bound(
        templates.begin(), templates.end(), line,
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    if (position != templates.end() && collator.compare(*position, line) == 0)
        return false;
    templates.insert(position, line);
    return true;
}

void SetTemplatesFromText(QStringList &templates, const QString &text)
{
    templates.clear();
    for (const QString &line : TextToLines(text)) {
        if (!line.isEmpty())
            AddTemplate(templates, line);
    }
}
