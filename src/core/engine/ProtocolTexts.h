#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The protocol's texts, written once for the protocol page and the engine.
QString actionText(quint8 action);
QString verifyText(quint8 verifyCode);
class ProtocolList;

// "Dateien gepackt: 3", with the verification part when files were verified, the count of the
// problems outside the verified files when there were any, the links passed over because they
// lead nowhere, and the note of a cancel.
QString protocolSummary(int packedFiles, int verifiedFiles, int verifiedProblems,
                        int otherProblems = 0, bool cancelled = false, int skippedLinks = 0);
QString protocolSummary(const ProtocolList &protocol);
// Where a verify code goes when the protocol sorts by "verifiziert": problems first, then
// "OK", then the codes that say nothing was checked.
int verifySortRank(quint8 verifyCode);
// The summary's note that a cancel request ended the run.
QString runCancelledText();
QString protocolLoadingText();
QString verifyingArchiveText();
// "Verifiziere " followed by the file name without folder.
QString verifyingFileText(const QString &storedName);

// How the protocol draws a cell of the column "verifiziert": colours as 0xRRGGBB, so that core
// needs no GUI types.
struct VerifyCellStyle
{
    quint32 background = 0;
    quint32 text = 0;
    bool bold = false;
    bool italic = false;
};
// Nothing for a code the table does not know: the cell keeps the list's colours.
std::optional<VerifyCellStyle> verifyCellStyleFor(quint8 verifyCode);
