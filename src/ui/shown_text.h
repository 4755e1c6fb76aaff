#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

class QLineEdit;

namespace Ui {

// A text from the company may be of any length: a damaged or hostile record
// can hold hundreds of megabytes in a description. Laying out such a text in
// a list cell, a box or a tooltip freezes or crashes the window, so each is
// shown only up to this many characters, followed by an ellipsis.
inline constexpr qsizetype kMostShownCharacters = 4000;

// True when the text is shown as it is.
inline bool ShownWhole(QStringView text) {
    return text.size() <= kMostShownCharacters;
}

// The text as a cell, a box or a tooltip shows it: the text itself, or its
// first kMostShownCharacters characters and an ellipsis.
QString ShownText(QStringView text);

// The same for a text in UTF-8; only the part that is shown is decoded.
QString ShownTextUtf8(std::string_view text);

// Puts a value the company holds into a box. The box's maximum length limits
// what the user types, not what is shown: a value longer than that is shown
// whole, or the editor would take the cut text for a correction and save it.
// A value too long to show whole is shown cut, and the box remembers that it
// is, so that edit mode leaves it read-only and a save never writes it.
// The box's own limit for typing is kept apart, so that a long value raises the
// limit for as long as it is shown and the next value gets the box's own back.
void ShowStoredValue(QLineEdit* box, QStringView value);

// Gives a box its own limit for what the user types.
void SetTypingLimit(QLineEdit* box, int limit);

// True while the box shows a cut value that ShowStoredValue put there.
bool ShowsCutValue(const QLineEdit* box);

} // namespace Ui
