#pragma once

#include <QString>
#include <QStringView>

namespace controls {

// What an input brings into an edit box or a grid cell: the one rule of every
// box of the program for text that enters it by typing, pasting, a drop or an
// input method.
//
// Which characters a box holds:
// - A box of one line holds no control character (U+0000 to U+001F: NUL,
//   Tab, line feed, carriage return, ...; U+007F to U+009F), no line or
//   paragraph separator (U+2028, U+2029) and no half of a surrogate pair,
//   which has no form in the database's UTF-8. A Tab that comes in with a
//   paste is refused like every other control character, not turned into a
//   blank: one rule, and the user is told.
// - A box of several lines (the memo) also holds line breaks (line feed,
//   carriage return, U+2028, U+2029) and Tab.
// Every other character is held: letters, blanks of every kind, joiners and
// direction marks, private-use characters.
//
// How its size is counted: in characters as the user sees them (grapheme
// clusters), so that an emoji, a flag or a letter with its accents is one
// character whatever its number of UTF-16 code units. The value stored is
// the text itself.
//
// What the box does not hold, and what goes past its size, is left out of
// what enters; what fits goes in, and the user is told what was left out
// (leftOutMessage).
struct TextEntry
{
    // What goes into the box in place of the selection.
    QString text{};
    // Characters the box does not hold, left out.
    int refused = 0;
    // Characters past the box's size, left out; counted as the user sees them.
    int cut = 0;

    bool isWhole() const { return refused == 0 && cut == 0; }
};

// Whether a box holds the character with this code point.
bool boxHolds(char32_t character, bool multiLine);

// The first character of `text` that the box does not hold, as a code point
// (a half of a surrogate pair as its code unit); -1 when it holds them all.
qint64 firstUnheld(QStringView text, bool multiLine);

// `added` entering a box between `before` and `after` (the box's text without
// its selection). A box of `size` characters (0 or less: no limit) takes as
// much of `added` as keeps the whole within the size, cut between characters
// as the user sees them and never below what is there: a text already past
// the size takes nothing more. Characters the box does not hold are taken
// out first.
TextEntry enterText(QStringView before, QStringView added, QStringView after, int size,
                    bool multiLine);

// The message that tells what an entry left out, in the program's words;
// empty for a whole entry. `size` is the box's size.
QString leftOutMessage(const TextEntry& entry, int size);

} // namespace controls
