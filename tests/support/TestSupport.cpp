/*
 * Gives the tests their databases and ways to read, lock and damage them without the program's own
 * data layer. makeDatabase() runs the database maker as a separate process, while execSql(),
 * querySql() and queryColumn() each open a DirectFile for one call and close it before returning.
 * The damage functions find a page through SQLite's schema or by walking the table's tree in the
 * raw bytes, then overwrite it with plain file writes. Apart from that, a startup hook sends the
 * process's user settings to a temporary folder, whose path is shared through one global pointer.
 */
#include "TestSupport.h"

#include "ConnectionSettings.h"
#include "StudentColumns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace testsupport {

namespace {

// Null until the application object is made and again once it is destroyed. configurationFolder()
// returns an empty text in both cases.
QTemporaryDir* g_configuration = nullptr;

// Must run before the first QSettings object is made, since a changed path does not reach objects
// that already exist.
void pointSettingsAway()
{
    g_configuration = new QTemporaryDir;
    // The folder is removed while the application object is going down, not during the destruction
    // of globals. Resetting the pointer keeps later calls from using a deleted folder.
    qAddPostRoutine([] {
        delete g_configuration;
        g_configuration = nullptr;
    });
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, g_configuration->path());
}

// Registers the function to run inside the QCoreApplication constructor, so a test needs no call
// of its own.
Q_COREAPP_STARTUP_FUNCTION(pointSettingsAway)

} // namespace

QString configurationFolder()
{
    return g_configuration ? g_configuration->path() : QString();
}

void forgetConfiguration()
{
    const QString folder = configurationFolder();
    // An empty path must stop here: QDir takes it as the current directory, and the loop below
    // would then delete the working directory's contents.
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    // Only the contents go. The folder itself stays, because QSettings still points to it.
    for (const QString& entry :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        QFileInfo(dir.filePath(entry)).isDir() ? QDir(dir.filePath(entry)).removeRecursively()
                                               : dir.remove(entry);
}

bool makeDatabase(const QString& path, const QStringList& args)
{
#ifdef VELMORA_NEWDB
    QProcess maker;
    maker.start(QStringLiteral(VELMORA_NEWDB), QStringList{path} + args);
    // Waits up to ten minutes. A maker that cannot be started also ends up here, since
    // waitForFinished() then returns false.
    if (!maker.waitForFinished(600000) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0) {
        qWarning("database maker failed: %s", maker.readAllStandardError().constData());
        return false;
    }
    return true;
#else
    Q_UNUSED(path);
    Q_UNUSED(args);
    qWarning("the database maker is not built");
    return false;
#endif
}

QString settingsFor(const QString& fileName)
{
    // Only the data source pair is exchanged and the other pairs stay as the program has them. The
    // match is literal, so a default text without exactly this pair would come back unchanged.
    QString s = engine::defaultConnectionString();
    s.replace(QStringLiteral("Data Source=velmora.mdb"), QStringLiteral("Data Source=") + fileName);
    return s;
}

QString studentRowsInsert()
{
    // The text stops after VALUES. The caller appends the rows, each beginning with the ID and
    // followed by the columns in the order of studentColumnNames().
    return QStringLiteral("INSERT INTO Student (ID, %1) VALUES")
        .arg(engine::studentColumnNames().join(QStringLiteral(", ")));
}

DirectFile::DirectFile(const QString& path, Mode mode, int busyWaitMs)
{
    const int flags = mode == ReadOnly    ? SQLITE_OPEN_READONLY
                      : mode == ReadWrite ? SQLITE_OPEN_READWRITE
                                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    m_open =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) == SQLITE_OK &&
        sqlite3_busy_timeout(m_db, busyWaitMs) == SQLITE_OK;
}

DirectFile::~DirectFile()
{
    // Runs even when opening failed, as SQLite usually hands out a connection in that case too,
    // and closing null does nothing. Statements a test prepared through handle() must be finalized
    // before this, or SQLite refuses to close.
    sqlite3_close(m_db);
}

QString DirectFile::error() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

QString DirectFile::exec(const QString& sql)
{
    if (!m_open)
        return error();
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return {};
    // The message was allocated by SQLite and is copied before sqlite3_free() releases it.
    const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
    sqlite3_free(message);
    // An empty result means success, so a failure without a message still has to return some text.
    return text.isEmpty() ? QStringLiteral("failed") : text;
}

std::optional<QVariantList> DirectFile::column(const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    if (!m_open ||
        sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        return std::nullopt;
    QVariantList values;
    int rc = SQLITE_ROW;
    // Stepping ends on the last row or on an error, and rc tells them apart after the loop. If the
    // third row cannot be read, the two values already collected are dropped and nothing is
    // returned.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL:
            values.append(QVariant());
            break;
        case SQLITE_INTEGER:
            values.append(qint64(sqlite3_column_int64(st, 0)));
            break;
        default:
            values.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return values;
}

qint64 DirectFile::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool execSql(const QString& path, const QString& sql)
{
    // The connection lives only for this call, so no handle of it stays open on the file
    // afterwards.
    DirectFile file(path, DirectFile::ReadWriteCreate);
    const QString error = file.exec(sql);
    if (!error.isEmpty())
        qWarning("%s: %s", qPrintable(sql), qPrintable(error));
    return error.isEmpty();
}

namespace {

// The first column's values as text, "<null>" for a missing one; nothing,
// with a warning, when the query fails.
std::optional<QStringList> cellTexts(const QString& path, const QString& sql)
{
    DirectFile file(path, DirectFile::ReadOnly);
    const std::optional<QVariantList> values = file.column(sql);
    if (!values) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(file.error()));
        return std::nullopt;
    }
    QStringList texts;
    for (const QVariant& value : *values)
        texts << (value.isNull() ? QStringLiteral("<null>") : value.toString());
    return texts;
}

} // namespace

QString querySql(const QString& path, const QString& sql)
{
    // Runs the query to its end and then takes the first value. An error on a later row therefore
    // gives "<error>" as well.
    const std::optional<QStringList> texts = cellTexts(path, sql);
    if (!texts)
        return QStringLiteral("<error>");
    return texts->isEmpty() ? QStringLiteral("<none>") : texts->front();
}

QStringList queryColumn(const QString& path, const QString& sql)
{
    return cellTexts(path, sql).value_or(QStringList());
}

} // namespace testsupport

namespace testsupport {

bool damagePages(const QString& path, const QStringList& tablesOrIndexes)
{
    const qint64 pageSize = querySql(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    if (pageSize <= 0) {
        qWarning("damagePages: no page size for %s", qPrintable(path));
        return false;
    }
    QList<qint64> pages;
    for (const QString& name : tablesOrIndexes) {
        const qint64 page =
            querySql(
                path,
                QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(name))
                .toLongLong();
        // Page 1 starts with the file's header and is never accepted. An unknown name gives 0. All
        // names are looked up before the first write, so one wrong name leaves the file untouched.
        if (page <= 1) {
            qWarning("damagePages: no table or index %s", qPrintable(name));
            return false;
        }
        pages << page;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        qWarning("damagePages: %s", qPrintable(file.errorString()));
        return false;
    }
    const QByteArray garbage(int(pageSize), char(0xA5));
    // Pages are numbered from 1: with pages of 4096 bytes, page 3 starts at byte 8192.
    for (qint64 page : pages)
        if (!file.seek((page - 1) * pageSize) || file.write(garbage) != pageSize)
            return false;
    return true;
}

namespace {

// SQLite's variable-length integer at `at`, which moves past it.
qint64 readVarint(const QByteArray& bytes, qsizetype& at)
{
    quint64 value = 0;
    // Each byte gives seven bits, highest first, and its top bit says that another follows: 0x81
    // 0x00 is 1 * 128 + 0 = 128. A ninth byte gives all eight of its bits. Running out of bytes
    // ends the loop with what was read so far.
    for (int i = 0; i < 9 && at < bytes.size(); ++i) {
        const auto byte = quint8(bytes[at++]);
        if (i == 8)
            return qint64(value << 8 | byte);
        value = value << 7 | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    return qint64(value);
}

quint32 readBigEndian(const QByteArray& bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

// The leaves of the table tree whose root is `page`, in key order.
bool collectLeaves(const QByteArray& file, qint64 pageSize, qint64 page, QList<qint64>& leaves)
{
    const qsizetype start = qsizetype((page - 1) * pageSize);
    if (page < 1 || start + pageSize > file.size())
        return false;
    // The first page begins with the file's header.
    const qsizetype header = start + (page == 1 ? 100 : 0);
    // The first byte of the page header tells the kind: 0x0d is a leaf of a table, 0x05 an inner
    // page of a table. Anything else, such as an index page or an overwritten one, makes the walk
    // fail.
    const auto type = quint8(file[header]);
    if (type == 0x0d) {
        leaves << page;
        return true;
    }
    if (type != 0x05)
        return false;
    const quint32 cells = readBigEndian(file, header + 3, 2);
    for (quint32 c = 0; c < cells; ++c) {
        // The offsets of the cells follow the 12 bytes of an inner page's header, two bytes each,
        // and count from the start of the page. A cell begins with the number of its child page.
        const qsizetype cell = start + readBigEndian(file, header + 12 + 2 * c, 2);
        if (!collectLeaves(file, pageSize, readBigEndian(file, cell, 4), leaves))
            return false;
    }
    // The child with the highest keys has no cell and stands in the header, so it is visited last
    // to keep the key order.
    return collectLeaves(file, pageSize, readBigEndian(file, header + 8, 4), leaves);
}

} // namespace

namespace {

// A table's file as its tree's leaves: the bytes, the page size and the
// leaves in key order.
struct TableTree
{
    QByteArray bytes;
    qint64 pageSize = 0;
    qint64 root = 0;
    QList<qint64> leaves;

    qsizetype start(qint64 page) const { return qsizetype((page - 1) * pageSize); }
    // Valid for leaves only, whose header takes 8 bytes. The file header needs no allowance here,
    // because page 1 belongs to the schema table and not to a named one.
    quint32 cellCount(qint64 page) const { return readBigEndian(bytes, start(page) + 3, 2); }
    qsizetype cell(qint64 page, quint32 c) const
    {
        return start(page) + readBigEndian(bytes, start(page) + 8 + 2 * c, 2);
    }
};

// Fills the tree from a snapshot of the whole file and leaves `file` open for writing, ready for
// overwritePage(). Later writes do not change tree.bytes.
bool readTree(QFile& file, const QString& table, TableTree& tree)
{
    tree.root = querySql(file.fileName(),
                         QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' "
                                        "AND name = '%1'")
                             .arg(table))
                    .toLongLong();
    if (tree.root < 1 || !file.open(QIODevice::ReadWrite)) {
        qWarning("no table %s in %s", qPrintable(table), qPrintable(file.fileName()));
        return false;
    }
    tree.bytes = file.readAll();
    tree.pageSize = tree.bytes.size() < 100 ? 0 : readBigEndian(tree.bytes, 16, 2);
    if (tree.pageSize == 1)
        tree.pageSize = 65536; // as the header writes it
    if (tree.pageSize < 512 || !collectLeaves(tree.bytes, tree.pageSize, tree.root, tree.leaves)) {
        qWarning("the tree of %s cannot be read", qPrintable(table));
        return false;
    }
    return true;
}

bool overwritePage(QFile& file, const TableTree& tree, qint64 page)
{
    const QByteArray garbage(int(tree.pageSize), char(0xA5));
    if (!file.seek(tree.start(page)) || file.write(garbage) != tree.pageSize) {
        qWarning("%s", qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

QList<qint64> damageLeaf(const QString& path, const QString& table, int which)
{
    QFile file(path);
    TableTree tree;
    if (!readTree(file, table, tree))
        return {};
    // A negative number counts from the end: with three leaves, -1 gives index 2, while -4 gives
    // -1 and is refused. A table small enough to fit in its root page is refused too.
    const qsizetype index = which < 0 ? tree.leaves.size() + which : which;
    if (index < 0 || index >= tree.leaves.size() || tree.leaves[index] == tree.root) {
        qWarning("damageLeaf: %s has no leaf %d below its root", qPrintable(table), which);
        return {};
    }
    const qint64 page = tree.leaves[index];
    QList<qint64> keys;
    for (quint32 c = 0; c < tree.cellCount(page); ++c) {
        qsizetype at = tree.cell(page, c);
        readVarint(tree.bytes, at); // the size of the row
        keys << readVarint(tree.bytes, at);
    }
    // The keys come from the snapshot and are returned only when the page was really overwritten.
    return overwritePage(file, tree, page) ? keys : QList<qint64>();
}

bool damageRowOverflow(const QString& path, const QString& table, qint64 key)
{
    QFile file(path);
    TableTree tree;
    if (!readTree(file, table, tree))
        return false;
    // Byte 20 of the file header is the number of bytes reserved at the end of each page, which
    // rows cannot use.
    const qint64 usable = tree.pageSize - quint8(tree.bytes[20]);
    for (qint64 page : tree.leaves)
        for (quint32 c = 0; c < tree.cellCount(page); ++c) {
            qsizetype at = tree.cell(page, c);
            const qint64 size = readVarint(tree.bytes, at);
            if (readVarint(tree.bytes, at) != key)
                continue;
            // How much of a row its leaf holds, as the file format lays it down.
            const qint64 most = usable - 35;
            if (size <= most) {
                qWarning("damageRowOverflow: row %lld is held whole in its leaf", key);
                return false;
            }
            // With 4096 usable bytes, most is 4061 and least is 489. A row of 5000 bytes gives fit
            // = 489 + 4511 % 4092 = 908, so 908 bytes stay in the leaf. One of 4500 bytes gives
            // fit = 4500, which is over most, so 489 stay.
            const qint64 least = (usable - 12) * 32 / 255 - 23;
            const qint64 fit = least + (size - least) % (usable - 4);
            const qint64 local = fit <= most ? fit : least;
            // After both varints `at` stands on the row's content, and the number of the first
            // overflow page follows directly after the local part.
            return overwritePage(file, tree, readBigEndian(tree.bytes, at + local, 4));
        }
    qWarning("damageRowOverflow: no row %lld in %s", key, qPrintable(table));
    return false;
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

OtherProgramsLock::OtherProgramsLock(const QString& path, Kind kind)
    : m_program(std::make_unique<QProcess>())
{
#ifdef VELMORA_ENGINE_TEST_HELPER
    m_program->start(
        QStringLiteral(VELMORA_ENGINE_TEST_HELPER),
        {kind == Write ? QStringLiteral("hold-write-lock") : QStringLiteral("hold-exclusive-lock"),
         path});
    // Waits for the helper's first output, so that the constructor does not return before the
    // helper has reported on the lock.
    if (!m_program->waitForStarted() || !m_program->waitForReadyRead(10000)) {
        qWarning("the lock holder did not start: %s",
                 m_program->readAllStandardError().constData());
        return;
    }
    const QByteArray said = m_program->readLine().trimmed();
    m_held = said == "locked";
    if (!m_held)
        qWarning("the lock holder said '%s': %s", said.constData(),
                 m_program->readAllStandardError().constData());
#else
    Q_UNUSED(path);
    Q_UNUSED(kind);
    qWarning("the lock holder is not built");
#endif
}

OtherProgramsLock::~OtherProgramsLock()
{
    release();
}

void OtherProgramsLock::release()
{
    // Makes a second call harmless, as when the destructor follows an explicit release(), and
    // returns at once when no helper was started.
    if (m_program->state() == QProcess::NotRunning)
        return;
    m_program->write("\n");
    m_program->closeWriteChannel();
    if (!m_program->waitForFinished(10000))
        m_program->kill();
    // After a kill this waits for the process to be gone. When it has already ended, it returns
    // immediately.
    m_program->waitForFinished(10000);
    m_held = false;
}

} // namespace testsupport
