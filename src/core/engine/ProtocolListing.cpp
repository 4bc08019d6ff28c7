#include "core/engine/ProtocolListing.h"

#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTableModel.h"
#include "core/engine/ProtocolTexts.h"

#include <QTextStream>

QString escapedProtocolField(const QString &text)
{
    // The backslash first, so that the ones the other escapes bring are not doubled.
    return QString(text)
        .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

void writeProtocolListing(QTextStream &out, ProtocolList &protocol)
{
    out << "Protokoll der letzten Aktion: " << protocolSummary(protocol) << '\n';
    // The page's model decides the order, so that both show the problems first alike.
    ProtocolTableModel model(protocol);
    model.loadProtocol();
    for (int row = 0; row < model.rowCount(); ++row) {
        const ProtocolLine entry = protocol.at(model.protocolRow(row));
        out << actionText(entry->Action) << '\t' << verifyText(entry->Verified) << '\t'
            << escapedProtocolField(entry->SourceFile) << '\t'
            << escapedProtocolField(entry->ZipFile);
        // Why a line is a problem, where the run knows more than the verify code says.
        if (!entry->Problem.isEmpty())
            out << '\t' << escapedProtocolField(entry->Problem);
        out << '\n';
    }
    out.flush();
}
