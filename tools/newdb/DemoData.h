#pragma once

namespace newdb {

class SqliteDatabase;

// Adds a realistic student group to a database that holds the tables and the
// reference rows: about two dozen students with their parents, the sections
// they attend and the events they take part in. The same rows every time.
void insertDemoData(SqliteDatabase& db);

} // namespace newdb
