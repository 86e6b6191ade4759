#pragma once

#include <QString>
#include <QStringList>

namespace engine {

// A value written into a statement as a text literal: every single quote
// doubled, the whole in single quotes. Nothing else is changed.
QString quoteText(const QString& value);

// The text handed to the engine for a statement kept as lines: every line
// followed by CR LF, the last one included.
QString statementText(const QStringList& lines);

} // namespace engine
