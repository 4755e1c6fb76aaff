// libFuzzer target for the RTF reader: whatever the bytes, reading them, the
// name replacement and laying the document out as the viewer does must end
// quickly and cleanly.

#include "dialogs/rtf_reader.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Fonts and layout need an application object; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray source(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument document;
    Dialogs::ReadRtf(source, document);
    // A name that holds the marker itself must not make the replacement go round forever.
    Dialogs::ReplaceProgramName(document, QStringLiteral("~ProgramName~ Tallyrow"));
    static_cast<void>(document.documentLayout()->documentSize());
    static_cast<void>(document.toPlainText());
    return 0;
}
