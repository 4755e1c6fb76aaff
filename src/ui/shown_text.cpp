#include "ui/shown_text.h"

#include <QLineEdit>
#include <QVariant>

namespace Ui {
namespace {

// The cut text the box was given; the box shows a cut value only while its
// text is still that one, so clearing or refilling it ends the mark by itself.
constexpr const char* kCutValueProperty = "tallyrowCutValue";

} // namespace

QString ShownText(QStringView text) {
    if (ShownWhole(text))
        return text.toString();
    qsizetype cut = kMostShownCharacters;
    // Half a character beyond the basic plane would show as garbage.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    QString shown = text.first(cut).toString();
    shown.append(QChar(0x2026));
    return shown;
}

QString ShownTextUtf8(std::string_view text) {
    // A character takes at most four bytes, so this many bytes hold more
    // characters than are shown, whatever their mix.
    constexpr std::size_t kMostBytes = static_cast<std::size_t>(kMostShownCharacters + 1) * 4;
    if (text.size() <= static_cast<std::size_t>(kMostShownCharacters))
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A character cut at the end of the head decodes as a replacement
    // character, which falls beyond the cut.
    const std::string_view head = text.substr(0, kMostBytes);
    return ShownText(QString::fromUtf8(head.data(), static_cast<qsizetype>(head.size())));
}

void ShowStoredValue(QLineEdit* box, QStringView value) {
    const QString shown = ShownText(value);
    // Marked before the text goes in: the editor's change check runs as the
    // text changes and must already know.
    box->setProperty(kCutValueProperty, ShownWhole(value) ? QVariant() : QVariant(shown));
    if (shown.size() > box->maxLength())
        box->setMaxLength(static_cast<int>(shown.size()));
    box->setText(shown);
}

bool ShowsCutValue(const QLineEdit* box) {
    const QVariant cut = box->property(kCutValueProperty);
    return cut.isValid() && cut.toString() == box->text();
}

} // namespace Ui
