#include "ui/shown_text.h"

#include <QLineEdit>
#include <QVariant>

#include <algorithm>

namespace Ui {
namespace {

// The cut text the box was given; the box shows a cut value only while its
// text is still that one, so clearing or refilling it ends the mark by itself.
constexpr const char* kCutValueProperty = "tallyrowCutValue";
constexpr const char* kTypingLimitProperty = "tallyrowTypingLimit";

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
    const QVariant own = box->property(kTypingLimitProperty);
    const int limit = own.isValid() ? own.toInt() : box->maxLength();
    box->setMaxLength(std::max(limit, static_cast<int>(shown.size())));
    box->setText(shown);
}

void SetTypingLimit(QLineEdit* box, int limit) {
    box->setProperty(kTypingLimitProperty, limit);
    // A longer value shown now keeps its room until the next one replaces it.
    box->setMaxLength(std::max(limit, static_cast<int>(box->text().size())));
}

bool ShowsCutValue(const QLineEdit* box) {
    const QVariant cut = box->property(kCutValueProperty);
    return cut.isValid() && cut.toString() == box->text();
}

} // namespace Ui
