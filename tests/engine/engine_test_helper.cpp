// Another program using the same database file, for the engine's tests:
//
//   engine_test_helper hold-write-lock FILE
//       takes the write lock (BEGIN IMMEDIATE), prints "locked", and holds it
//       until its input ends or a line arrives; then rolls back.
//   engine_test_helper hold-exclusive-lock FILE
//       as hold-write-lock, with the lock that keeps readers out too (BEGIN
//       EXCLUSIVE).
//   engine_test_helper insert-forever FILE
//       inserts students "row 1", "row 2", ... one statement (and so one
//       transaction) at a time, printing "started" after the first, until it
//       is killed.
//   engine_test_helper rewrite-forever FILE
//       gives every student the phone "1", then "2", ..., all of them in one
//       transaction at a time, printing "started" after the first, until it
//       is killed: every commit writes every page of the Student table.
//
// Exit code 0 on success, 2 on wrong use, 3 when SQLite fails.

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int failed(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "engine_test_helper: %s: %s\n", what, sqlite3_errmsg(db));
    sqlite3_close(db);
    return 3;
}

int holdLock(sqlite3* db, const char* begin)
{
    if (sqlite3_exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed(db, begin);
    std::puts("locked");
    std::fflush(stdout);
    char line[64];
    (void)std::fgets(line, sizeof line, stdin);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

int insertForever(sqlite3* db)
{
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO Student (Surnames, NameST) VALUES (?1, 'пишущий')", -1,
                           &insert, nullptr) != SQLITE_OK)
        return failed(db, "prepare");
    for (long i = 1;; ++i) {
        const std::string surname = "row " + std::to_string(i);
        sqlite3_bind_text(insert, 1, surname.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return failed(db, "insert");
        sqlite3_reset(insert);
        if (i == 1) {
            std::puts("started");
            std::fflush(stdout);
        }
    }
}

int rewriteForever(sqlite3* db)
{
    // Nothing synced: the writes come as fast as the disk's cache takes them.
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE Student SET Phone = ?1", -1, &update, nullptr) != SQLITE_OK)
        return failed(db, "prepare");
    for (long i = 1;; ++i) {
        sqlite3_bind_int64(update, 1, i);
        if (sqlite3_step(update) != SQLITE_DONE)
            return failed(db, "update");
        sqlite3_reset(update);
        if (i == 1) {
            std::puts("started");
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: engine_test_helper "
                     "hold-write-lock|hold-exclusive-lock|insert-forever|rewrite-forever FILE\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return failed(db, "open");
    sqlite3_busy_timeout(db, 10000);
    if (std::strcmp(argv[1], "hold-write-lock") == 0)
        return holdLock(db, "BEGIN IMMEDIATE");
    if (std::strcmp(argv[1], "hold-exclusive-lock") == 0)
        return holdLock(db, "BEGIN EXCLUSIVE");
    if (std::strcmp(argv[1], "insert-forever") == 0)
        return insertForever(db);
    if (std::strcmp(argv[1], "rewrite-forever") == 0)
        return rewriteForever(db);
    sqlite3_close(db);
    return 2;
}
