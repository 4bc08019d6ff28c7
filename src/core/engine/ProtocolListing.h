#pragma once

#include <QString>

class QTextStream;
class ProtocolList;

// A protocol field as one line can carry it: backslash, tab, newline and carriage return
// written as \\ \t \n \r, so that a script can split every line at its tabs.
QString escapedProtocolField(const QString &text);

// The protocol of an unattended run for standard output: "Protokoll der letzten Aktion: " with
// the summary, then one line per entry with action, verification, source file and archive,
// separated by tabs, in the order the protocol page shows them (problems first).
void writeProtocolListing(QTextStream &out, ProtocolList &protocol);
