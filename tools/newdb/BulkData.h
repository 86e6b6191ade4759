#pragma once

namespace newdb {

class SqliteDatabase;

// Adds a large generated group for measuring the program: studentCount
// students, each with two parents, three section visits and five
// participations, among 100 sections and 1,000 events. Texts are made of short
// Cyrillic words. The same count gives the same rows every time.
//
// The rows are written as they come, without a transaction of their own, so
// the caller should wrap the call in one.
void insertBulkData(SqliteDatabase& db, int studentCount);

} // namespace newdb
