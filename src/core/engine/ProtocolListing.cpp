#include "core/engine/ProtocolListing.h"

#include "core/engine/ProtocolTableModel.h"
#include "core/engine/ProtocolTexts.h"
#include "core/engine/TProtocolList.h"

#include <QTextStream>

QString EscapedProtocolField(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void WriteProtocolListing(QTextStream &out, TProtocolList &protocol)
{
    out << "Protokoll der letzten Aktion: " << ProtocolSummary(protocol) << '\n';
    // The page's model decides the order, so that both show the problems first alike.
    ProtocolTableModel model(protocol);
    model.LoadProtocol();
    for (int row = 0; row < model.rowCount(); ++row) {
        const TProtocolEntry *entry = protocol.At(model.ProtocolRow(row));
        out << ActionText(entry->Action) << '\t' << VerifyText(entry->Verified) << '\t'
            << EscapedProtocolField(entry->SourceFile) << '\t'
            << EscapedProtocolField(entry->ZipFile) << '\n';
    }
    out.flush();
}
