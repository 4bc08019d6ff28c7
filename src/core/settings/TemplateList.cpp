#include "core/settings/TemplateList.h"

#include "core/util/Collation.h"
#include "core/util/TextUtils.h"

#include <algorithm>

bool AddTemplate(QStringList &templates, const QString &line)
{
    const QCollator collator = programCollator(Qt::CaseInsensitive);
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
