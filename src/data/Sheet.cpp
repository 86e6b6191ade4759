/*
 * Opens a spreadsheet file, finds its kind from its first bytes and hands it to the reader for
 * that kind. Both public functions go through openSheetFile(), which gives either an archive or
 * decoded CSV text, and then switch on the kind. Problems with the content travel as Fault,
 * without the file's name, and become an EngineError through faultMessage() at the public
 * functions. System errors are raised as EngineError at once, with the path already in them.
 */
#include "Sheet.h"

#include "EngineError.h"
#include "SheetFormats.h"
#include "ZipArchive.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace data {

namespace {

using sheetrows::Fault;
using sheetrows::ZipArchive;

enum class Kind
{
    Xlsx,
    Ods,
    Csv,
};

// A spreadsheet file opened and its kind found: the archive of a workbook,
// or the text of a CSV file.
struct SheetFile
{
    Kind kind;
    // Null for a CSV file, so look at `kind` before using it.
    std::unique_ptr<ZipArchive> zip;
    QString text;
};

// Owns a file descriptor and closes it on every way out, exceptions included, unless release() has
// handed it on. Copying is barred because two owners would close the same number twice.
class FileHandle
{
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fd() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

[[noreturn]] void raiseUnreadable(const QString& path, const QString& cause)
{
    throw engine::EngineError(QStringLiteral("The file '%1' cannot be read: %2").arg(path, cause));
}

QByteArray readAll(int fd, const QString& path)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the call before any byte came; the read is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raiseUnreadable(path, engine::systemCause(errno));
        if (n == 0)
            return bytes;
        // Checked before the append, so the buffer never grows past the limit; a file of exactly
        // kMaxBytes still passes.
        if (bytes.size() + n > sheetrows::kMaxBytes)
            throw Fault{Fault::TooLarge,
                        QStringLiteral("it holds more than %1 MB").arg(sheetrows::kMaxBytesInMb)};
        bytes.append(buffer, n);
    }
}

// Lets a broken workbook be told from a short text: a file holding only "P" is damaged when named
// a.xlsx, but goes on as CSV when named a.csv.
bool namedAsArchive(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"xlsx" || suffix == u"xlsm" || suffix == u"ods";
}

SheetFile openSheetFile(const QString& path)
{
    FileHandle file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd() < 0)
        raiseUnreadable(path, engine::systemCause(errno));
    struct stat st
    {
    };
    // Opening a folder for reading succeeds on Unix, so it has to be caught here to get a clear
    // message.
    if (::fstat(file.fd(), &st) == 0 && S_ISDIR(st.st_mode))
        raiseUnreadable(path, QStringLiteral("it is a folder"));

    char head[8] = {};
    // pread() leaves the file position at the start, so readAll() below still gets the first bytes
    // of a CSV file.
    const ssize_t got = ::pread(file.fd(), head, sizeof head, 0);
    if (got < 0)
        raiseUnreadable(path, engine::systemCause(errno));
    // A zip archive begins with its first part's header, or, when it holds no
    // part, with the end of its directory.
    if (got >= 4 && (std::memcmp(head, "PK\3\4", 4) == 0 || std::memcmp(head, "PK\5\6", 4) == 0)) {
        // The descriptor passes to the archive here; `file` holds -1 afterwards and closes
        // nothing.
        auto zip = std::make_unique<ZipArchive>(file.release());
        if (zip->contains(QStringLiteral("xl/workbook.xml")))
            return {Kind::Xlsx, std::move(zip), {}};
        if (sheetrows::isOdsArchive(*zip))
            return {Kind::Ods, std::move(zip), {}};
        throw Fault{Fault::NotSpreadsheet,
                    QStringLiteral("it is a zip archive without a workbook")};
    }
    if (got == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0)
        throw Fault{Fault::NotSpreadsheet,
                    QStringLiteral("it is in an older format (such as Excel 97-2003's .xls); "
                                   "save it as .xlsx")};
    // What is left of a workbook cut short within its first bytes is no text
    // to be read as CSV.
    if (namedAsArchive(path) &&
        (got == 0 || std::memcmp(head, "PK", std::min<ssize_t>(got, 2)) == 0))
        throw Fault{Fault::Damaged, QStringLiteral("its zip archive is cut short or broken")};
    // Whatever matched no signature is tried as CSV, whatever its name; csvText() refuses bytes
    // that are no text.
    return {Kind::Csv, nullptr, sheetrows::csvText(readAll(file.fd(), path))};
}

// `index` counts from 0 and is shown from 1, so index 2 is reported as sheet number 3. It matters
// only for NoSuchSheet, which is why sheetNames() can pass 0.
QString faultMessage(const QString& path, const Fault& fault, int index)
{
    switch (fault.kind) {
    case Fault::Damaged:
        return QStringLiteral("The file '%1' is damaged: %2").arg(path, fault.detail);
    case Fault::NotSpreadsheet:
        return QStringLiteral("The file '%1' is not a spreadsheet (.xlsx, .ods or .csv)%2")
            .arg(path, fault.detail.isEmpty() ? QString() : QStringLiteral(": ") + fault.detail);
    case Fault::TooLarge:
        return QStringLiteral("The file '%1' is too large to read: %2").arg(path, fault.detail);
    case Fault::NoSuchSheet:
        return QStringLiteral("The file '%1' has no sheet number %2: %3")
            .arg(path)
            .arg(index + 1)
            .arg(fault.sheets == 1 ? QStringLiteral("it has one sheet")
                                   : QStringLiteral("it has %1 sheets").arg(fault.sheets));
    }
    // Reached only by a kind outside the cases above.
    return path;
}

} // namespace

QStringList sheetNames(const QString& path)
{
    try {
        SheetFile file = openSheetFile(path);
        switch (file.kind) {
        case Kind::Xlsx:
            return sheetrows::xlsxSheetNames(*file.zip);
        case Kind::Ods:
            return sheetrows::odsSheetNames(*file.zip);
        case Kind::Csv:
            break;
        }
        // Only the last suffix is dropped: "sales.2020.csv" gives "sales.2020". The file has been
        // read and decoded by now, so one that is no text raises instead of giving a name.
        return {QFileInfo(path).completeBaseName()};
    } catch (const Fault& fault) {
        throw engine::EngineError(faultMessage(path, fault, 0));
    }
}

bool readSheet(const QString& path, int index, Sheet& sheet, const SheetProgress& progress)
{
    sheetrows::Ticker ticker(progress);
    try {
        SheetFile file = openSheetFile(path);
        // Filled apart from the caller's `sheet` and moved into it only after the reader has
        // finished, so a fault or a stop halfway leaves `sheet` untouched.
        Sheet read;
        switch (file.kind) {
        case Kind::Xlsx:
            read = sheetrows::readXlsxSheet(*file.zip, index, ticker);
            break;
        case Kind::Ods:
            read = sheetrows::readOdsSheet(*file.zip, index, ticker);
            break;
        case Kind::Csv:
            // A CSV file has one sheet, so any index but 0 is refused; the 1 is the sheet count
            // the message reports.
            if (index != 0)
                throw Fault{Fault::NoSuchSheet, {}, 1};
            read.name = QFileInfo(path).completeBaseName();
            read.rows = sheetrows::readCsvRows(file.text, ticker);
            break;
        }
        sheet = std::move(read);
        return true;
    } catch (const sheetrows::Stopped&) {
        // The progress callback asked to stop, which is an ordinary outcome and not an error.
        return false;
    } catch (const Fault& fault) {
        throw engine::EngineError(faultMessage(path, fault, index));
    }
}

} // namespace data
