#include "core/engine/ProtocolListing.h"

#include "core/engine/ProtocolTableModel.h"
#include "core/engine/ProtocolTexts.h"
#include "core/engine/TProtocolList.h"

#include <QTextStream>

QString EscapedProtocolField(const QString &text)
{
    // The backslash first, so that the ones the other escapes bring are not doubled.
    return QString(text)
        .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

void WriteProtocolListing(QTextStream &out, TProtocolList &protocol)
{
    out << "Protokoll der letzten Aktion: " << ProtocolSummary(protocol) << '\n';
    // The page's model decides the order, so that both show the problems first alike.
    ProtocolTableModel model(protocol);
    model.LoadProtocol();
    for (int row = 0; row < model.rowCount(); ++row) {
        const ProtocolLine entry = protocol.At(model.ProtocolRow(row));
        out << ActionText(entry->Action) << '\t' << VerifyText(entry->Verified) << '\t'
            << EscapedProtocolField(entry->SourceFile) << '\t'
            << EscapedProtocolField(entry->ZipFile);
        // Why a line is a problem, where the run knows more than the verify code says.
        if (!entry->Problem.isEmpty())
            out << '\t' << EscapedProtocolField(entry->Problem);
        out << '\n';
    }
    out.flush();
}
