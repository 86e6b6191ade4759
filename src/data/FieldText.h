#pragma once

#include "FieldKind.h"
#include "Value.h"

#include <QLocale>
#include <QString>
#include <QStringView>

namespace data {

// The one conversion point between a field's value and its text, used by
// grid cells and edit boxes alike.

// The text of a value: integers in decimal digits, fractions with the locale's
// separator, date-times as the locale's short date followed by a blank and
// its long time unless the time is exactly midnight; empty for a missing value.
QString formatValue(const engine::Value& value, engine::FieldKind kind,
                    const QLocale& locale = QLocale());

// The text a lookup shows for a looked-up row whose shown field reads
// `shown` and whose field shown beside it holds `beside` (see
// LookupDef::besideField): the texts that are not empty, joined by " — ",
// a date-time beside by its date alone.
QString lookupText(const QString& shown, const engine::Value& beside, engine::FieldKind besideKind,
                   const QLocale& locale = QLocale());
// What goes between them, in UTF-8.
inline constexpr const char* kLookupJoin = " — ";
// The text of the field shown beside: a date-time by its date alone.
QString besideText(const engine::Value& beside, engine::FieldKind besideKind,
                   const QLocale& locale = QLocale());

// Reads text typed for a field of the given kind. Empty text gives a missing
// value for every kind but text. A date may be typed with a two-digit year
// (centuryWindowYear). Raises engine::EngineError with the
// conversion message ("'%s' is not a valid date and time", ...).
engine::Value parseText(const QString& text, engine::FieldKind kind,
                        const QLocale& locale = QLocale());

// A value written to or read for a field of the given kind, in the form its
// storage holds: integers and reals converted into each other, text read by
// the kind, other values written as text. Raises as parseText() does.
engine::Value coerceValue(const engine::Value& value, engine::FieldKind kind);

// The year a two-digit year typed in `currentYear` stands for: the one of
// those years within fifty years back and forty-nine ahead of it.
int centuryWindowYear(int twoDigitYear, int currentYear);

// The number of characters of `text` as the user sees them (grapheme
// clusters): an emoji, a flag or a letter with its accents is one, whatever
// its number of UTF-16 code units.
int visibleLength(QStringView text);

// The locale's date format with a four-digit year.
QString shortDateFormat(const QLocale& locale);
// The locale's long time format without a time zone (values have none).
QString longTimeFormat(const QLocale& locale);

} // namespace data
