#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

struct sqlite3;

namespace engine {

// The find's one rule: a text is found by a prefix when it begins with it,
// letter case ignored (Russian letters as well as Latin ones) and "ё" taken
// as "е". The program's finds in a list held and the statements that find
// through SQLite (findCondition()) both go by it.

// Whether `text` begins with `prefix` by the find's rule; an empty prefix
// begins nothing. Both are UTF-8; a byte that is no UTF-8 is taken as it is.
bool beginsForFind(std::string_view text, std::string_view prefix);
bool beginsForFind(const QString& text, const QString& prefix);

// The condition "any of `columns` begins with the first parameter of the
// statement" for a statement's WHERE, through the SQL function
// find_begins(text, prefix) that addFindFunction() gives a connection.
// `columns` are quoted as identifiers.
QString findCondition(const QStringList& columns);

// Adds to `db` the SQL function find_begins(text, prefix): 1 when the text
// begins with the prefix by the find's rule, else 0 (0 for NULL). The
// function lives on that connection only: the file's schema names nothing
// of it. Returns SQLite's code.
int addFindFunction(sqlite3* db);

} // namespace engine
