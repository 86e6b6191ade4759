// velmora-import: brings a class in from a spreadsheet, as the program's
// "Импорт из таблицы…" does, for scripted use: the same matching and checks;
// every row without a problem written in one transaction, every other row
// skipped and told.

#include "ClassImport.h"
#include "ConnectionSettings.h"
#include "DatabaseConnection.h"
#include "EngineError.h"
#include "Sheet.h"
#include "velmora/Version.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The exit status: all written, rows skipped, nothing written.
constexpr int kAllWritten = 0;
// With --all-or-nothing this status also means that nothing was written; without it, the rows that
// had no problem are in the database.
constexpr int kRowsSkipped = 1;
// Also returned when the command line itself is not valid.
constexpr int kFailed = 2;

// Goes to stdout when asked for with --help, and to stderr when the arguments do not parse.
constexpr const char* kUsage =
    "Usage: velmora-import FILE DATABASE [--sheet N|NAME] [--all-or-nothing]\n"
    "       velmora-import --version\n"
    "\n"
    "Brings the class list of the spreadsheet FILE (.xlsx, .ods or .csv) into\n"
    "the velmora database DATABASE: each row a student with his parents. Every\n"
    "row without a problem is written, in one transaction; every other row is\n"
    "skipped and printed as \"ROW: REASON; REASON...\".\n"
    "\n"
    "  --sheet N|NAME     read the sheet of that name, or the Nth (from 1);\n"
    "                     the first sheet without it\n"
    "  --all-or-nothing   write nothing when any row has a problem\n"
    "  --version          print the version and exit\n"
    "  -h, --help         print this help and exit\n";

struct Options
{
    QString file;
    QString database;
    QString sheet; // empty: the first
    bool allOrNothing = false;
};

// Nothing when the arguments do not make a valid command.
std::optional<Options> parseArguments(int argc, char** argv)
{
    Options options;
    QStringList paths;
    bool sheetGiven = false;
    // Each option is taken once: a second --sheet or --all-or-nothing matches no branch and ends
    // in the refusal below. Options may stand before, between or after the two paths.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--all-or-nothing") == 0 && !options.allOrNothing) {
            options.allOrNothing = true;
        } else if (std::strcmp(arg, "--sheet") == 0 && !sheetGiven && i + 1 < argc &&
                   argv[i + 1][0] != '\0') {
            // The increment consumes the value, so that the next round does not take it for a
            // path. The value itself is not checked for a leading '-', so a sheet name may begin
            // with one.
            options.sheet = QString::fromLocal8Bit(argv[++i]);
            sheetGiven = true;
        } else if (arg[0] != '-' && arg[0] != '\0' && paths.size() < 2) {
            paths << QFile::decodeName(arg);
        } else {
            return std::nullopt;
        }
    }
    if (paths.size() != 2)
        return std::nullopt;
    options.file = paths[0];
    options.database = paths[1];
    return options;
}

// Everything told here goes to stderr, which leaves stdout to the list of skipped rows. It also
// serves as the failure handler of the backup.
void tell(const QString& message)
{
    std::fprintf(stderr, "velmora-import: %s\n", message.toLocal8Bit().constData());
}

// The index of the sheet `wanted` names: its name, else its number from 1.
// Raises EngineError when the file has no such sheet.
int sheetIndex(const QString& file, const QString& wanted)
{
    if (wanted.isEmpty())
        return 0;
    // A name wins over a number: with the sheets "A", "B" and "2", the argument 2 gives index 2,
    // the sheet called "2", and not index 1. Only when no sheet has that name is the argument
    // tried as a number.
    const QStringList names = data::sheetNames(file);
    if (const qsizetype named = names.indexOf(wanted); named >= 0)
        return int(named);
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    if (isNumber && number >= 1 && number <= names.size())
        return number - 1;
    throw engine::EngineError(QStringLiteral("the file '%1' has no sheet '%2' (its sheets: %3)")
                                  .arg(file, wanted, names.join(QStringLiteral(", "))));
}

// The settings text of the program's, naming `database`.
QString settingsFor(const QString& database)
{
    // Starts from the default settings and exchanges only the data source, so that every other
    // setting stays at its default. The path is made absolute from the current directory.
    QString settings = engine::defaultConnectionString();
    const QString dataSource = engine::ConnectionSettings::parse(settings).dataSource;
    settings.replace(QStringLiteral("Data Source=") + dataSource,
                     QStringLiteral("Data Source=") + QFileInfo(database).absoluteFilePath());
    return settings;
}

// Goes from the cheap checks to the writing: the database file, the spreadsheet, the connection,
// the matching, the skipped rows, then the one write. Errors leave as EngineError, which main
// turns into a message and kFailed.
int run(const Options& options)
{
    if (!QFileInfo(options.database).isFile())
        throw engine::EngineError(
            QStringLiteral("the database '%1' does not exist").arg(options.database));
    // The path becomes part of the settings text, where a ';' ends an entry.
    if (options.database.contains(u';'))
        throw engine::EngineError(
            QStringLiteral("the database '%1' cannot be opened: its name holds a ';'")
                .arg(options.database));
    // Read before the database is opened, so that a sheet that does not exist ends the run without
    // a connection having been made.
    data::Sheet sheet;
    data::readSheet(options.file, sheetIndex(options.file, options.sheet), sheet);

    data::DatabaseConnection db(QStringLiteral("velmora-import"), settingsFor(options.database));
    // Both handlers are set before connect(), so that they are already in place for whatever
    // connecting reports.
    db.backup().setFailureHandler(tell);
    db.backup().setEndFailureHandler(tell);
    try {
        db.connect();
    } catch (const engine::EngineError& e) {
        // A file of an older version that could not be brought up to this
        // one is still open, as it was: the import goes on, without the
        // history of changes.
        if (!db.isConnected())
            throw;
        // This message does not change the exit status, which depends only on the rows skipped.
        tell(e.message());
    }
    // The sheet is moved into the import, so from here on it has to be reached through
    // import.sheet().
    const data::ClassImport import(std::move(sheet), data::ImportFacts::read(db.engine()));
    if (import.headerRow() < 0)
        throw engine::EngineError(
            QStringLiteral("no row of the sheet '%1' of '%2' holds captions of a class list "
                           "(\"Фамилия\", \"Имя\", \"ФИО\", ...)")
                .arg(import.sheet().name, options.file));

    int skipped = 0;
    for (int r = 0; r < import.rowCount(); ++r) {
        if (import.isChosen(r))
            continue;
        // Counts the rows that are not chosen; the number decides both the --all-or-nothing stop
        // and the exit status.
        ++skipped;
        QStringList reasons;
        for (const data::CellProblem& problem : import.row(r).problems)
            reasons << problem.text;
        // The number printed is the row's own sheetRow, not the loop index r, as the two need not
        // agree. Two problems in row 7 give "7: first; second".
        std::printf("%d: %s\n", import.row(r).sheetRow,
                    reasons.join(QStringLiteral("; ")).toLocal8Bit().constData());
    }
    // Pushes the buffered list out before the closing message goes to stderr, so that the two keep
    // their order when both streams end in the same place.
    std::fflush(stdout);
    if (options.allOrNothing && skipped > 0) {
        tell(QStringLiteral("%1 of %2 rows have problems; nothing was written")
                 .arg(skipped)
                 .arg(import.rowCount()));
        return kRowsSkipped;
    }
    // The totals come from the import, not from write(). They are told only after write() and
    // close() have returned, so an EngineError from either leaves no "Written" line.
    const data::ClassImport::Counts counts = import.counts();
    import.write(db);
    db.close();
    tell(QStringLiteral("Written: students %1, parents %2; rows skipped: %3")
             .arg(counts.students)
             .arg(counts.parents)
             .arg(skipped));
    return skipped > 0 ? kRowsSkipped : kAllWritten;
}

} // namespace

int main(int argc, char** argv)
{
    // Help and version are recognized only as the sole argument; together with others they reach
    // parseArguments, which refuses them.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return kAllWritten;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velmora-import %s\n", VELMORA_VERSION);
        return kAllWritten;
    }
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return kFailed;
    }
    try {
        return run(*options);
    } catch (const engine::EngineError& e) {
        tell(e.message());
        return kFailed;
    }
}
