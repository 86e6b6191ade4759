// velmora-newdb: makes a new velmora database file, empty but for its
// reference rows, with a sample student group, or with a large generated one
// for measurements.

#include "BulkData.h"
#include "DemoData.h"
#include "Schema.h"
#include "SqliteDatabase.h"
#include "velmora/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

using namespace newdb;

namespace {

constexpr int kMaxStudents = 10'000'000;

constexpr const char* kUsage =
    "Usage: velmora-newdb PATH [--demo]\n"
    "       velmora-newdb PATH --students N\n"
    "       velmora-newdb --version\n"
    "\n"
    "Makes a new velmora database at PATH holding the tables and the parents'\n"
    "and events' statuses. An existing file is never overwritten.\n"
    "\n"
    "  --demo         add a sample student group with parents, sections and events\n"
    "  --students N   add N generated students, each with 2 parents, 3 section\n"
    "                 visits and 5 participations, among 100 sections and 1,000\n"
    "                 events (for measurements)\n"
    "  --version      print the version and exit\n"
    "  -h, --help     print this help and exit\n";

enum class Content
{
    Empty,
    Demo,
    Bulk
};

struct Options
{
    QString path;
    Content content = Content::Empty;
    int students = 0;
};

std::optional<int> parseCount(const char* text)
{
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, value);
    if (error != std::errc() || rest != end || value < 1 || value > kMaxStudents)
        return std::nullopt;
    return value;
}

// Nothing when the arguments do not make a valid command.
std::optional<Options> parseArguments(int argc, char** argv)
{
    Options options;
    bool havePath = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo" && options.content == Content::Empty) {
            options.content = Content::Demo;
        } else if (arg == "--students" && options.content == Content::Empty && i + 1 < argc) {
            const std::optional<int> count = parseCount(argv[++i]);
            if (!count)
                return std::nullopt;
            options.content = Content::Bulk;
            options.students = *count;
        } else if (!arg.empty() && arg[0] != '-' && !havePath) {
            options.path = QFile::decodeName(argv[i]);
            havePath = true;
        } else {
            return std::nullopt;
        }
    }
    if (!havePath)
        return std::nullopt;
    return options;
}

// Makes sure the file's contents are on the disk before its name points to it.
void flushToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot write the file to disk: " + reason);
    }
    ::close(fd);
}

// Creates a new empty file with a name of its own beside path, with the
// permissions a new file gets from the user's umask, and returns its name.
QString createTemporaryFile(const QString& path)
{
    const QFileInfo target(path);
    const QString stem = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                         QStringLiteral(".") + QString::number(::getpid()) + QStringLiteral(".");
    for (int attempt = 0;; ++attempt) {
        const QString name = stem + QString::number(attempt) + QStringLiteral(".tmp");
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST || attempt == 100)
            throw std::runtime_error("cannot create a file in '" +
                                     QDir::toNativeSeparators(target.absolutePath()).toStdString() +
                                     "': " + std::strerror(errno));
    }
}

// Removes the half-made temporary file (and a journal SQLite may have left
// beside it) unless the build got as far as renaming it.
class TemporaryFileGuard
{
public:
    explicit TemporaryFileGuard(QString path) : m_path(std::move(path)) {}
    ~TemporaryFileGuard()
    {
        if (!m_path.isEmpty()) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-journal"));
        }
    }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    void release() { m_path.clear(); }

private:
    QString m_path;
};

void fill(SqliteDatabase& db, const Options& options)
{
    // The file is a temporary one until the end, and is thrown away on any
    // failure, so neither a journal nor syncing each write earns its cost.
    db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
            "PRAGMA cache_size = -262144; PRAGMA temp_store = MEMORY; PRAGMA threads = 2;");
    db.exec("BEGIN");
    engine::schema::createTables(db.handle());
    engine::schema::insertReferenceRows(db.handle());
    switch (options.content) {
    case Content::Empty:
        engine::schema::createRules(db.handle());
        break;
    case Content::Demo:
        // The rules go first so that they check the sample rows as well.
        engine::schema::createRules(db.handle());
        insertDemoData(db);
        break;
    case Content::Bulk:
        // The generated rows are right by construction, and filling first,
        // then indexing, is several times faster than running the triggers
        // and keeping the indexes for every row.
        insertBulkData(db, options.students);
        engine::schema::createRules(db.handle());
        break;
    }
    // The history of changes begins with the file as made: the rows it is
    // made with are where it starts, not changes.
    engine::schema::createLaterVersions(db.handle());
    db.exec("COMMIT");
    db.exec("PRAGMA journal_mode = DELETE");
}

std::string summary(SqliteDatabase& db, const Options& options)
{
    const auto count = [&db](const char* table) {
        return std::to_string(db.queryInteger(std::string("SELECT count(*) FROM ") + table));
    };
    std::string what;
    switch (options.content) {
    case Content::Empty:
        what = "an empty database";
        break;
    case Content::Demo:
        what = "a demo database";
        break;
    case Content::Bulk:
        what = "a benchmark database";
        break;
    }
    what += " '" + options.path.toStdString() + "'";
    if (options.content == Content::Empty)
        return what + " with the reference rows only";
    return what + ": " + count("Student") + " students, " + count("Parents") + " parents, " +
           count("Sections") + " sections, " + count("Section_visits") + " section visits, " +
           count("Event") + " events, " + count("Activity") + " participations";
}

// Builds the database in a temporary file beside path and gives it its name
// only when it is complete. Returns the summary; raises on any failure, in
// which case nothing is left behind.
std::string build(const Options& options)
{
    const QString temporary = createTemporaryFile(options.path);
    TemporaryFileGuard guard(temporary);

    std::string result;
    {
        SqliteDatabase db(QFile::encodeName(temporary).toStdString());
        fill(db, options);
        result = summary(db, options);
        db.close();
    }
    flushToDisk(temporary);

    // QFile::rename does not replace an existing file, so a file made at the
    // same path meanwhile is kept as well.
    QFile file(temporary);
    if (!file.rename(options.path))
        throw std::runtime_error("cannot give the file its name: " +
                                 file.errorString().toStdString());
    guard.release();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velmora-newdb %s\n", VELMORA_VERSION);
        return 0;
    }
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    const std::string shownPath = options->path.toStdString();
    const QFileInfo target(options->path);
    if (target.exists() || target.isSymLink()) {
        std::fprintf(stderr, "velmora-newdb: '%s' already exists; not overwritten\n",
                     shownPath.c_str());
        return 1;
    }

    try {
        const std::string made = build(*options);
        std::printf("velmora-newdb: made %s\n", made.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-newdb: could not make '%s': %s\n", shownPath.c_str(),
                     e.what());
        return 1;
    }
}
