#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace Dialogs {

// The marker that the help and licence documents carry where the program's
// name belongs.
inline constexpr const char* kProgramNameMarker = "~ProgramName~";

// Replaces the content of the document with the rich text in source: groups,
// paragraphs and line breaks, bold, italic, underline, font sizes and faces,
// the colour table, tabs, \'hh (Windows-1252) and \uN characters. Control
// words it does not know are ignored and destinations it does not show are
// skipped. A source that does not start with "{\rtf" is shown as plain text.
// Any input is safe: damaged or hostile documents give some text, never a
// crash, a hang or memory out of proportion to their size.
void ReadRtf(const QByteArray& source, QTextDocument& document);

// Every kProgramNameMarker in the document's text becomes programName, in the
// format of the marker's first character.
void ReplaceProgramName(QTextDocument& document, const QString& programName);

} // namespace Dialogs
