/*
 * Reads the parts of a zip archive through libzip and words its errors for the user as Faults. An
 * archive finds and opens a part, which then unpacks as a sequential QIODevice. A failed read only
 * records its cause, so the caller must call raiseFault() after reading to tell a fault from the
 * end. The parts count what they unpack in their archive, so a part must not outlive it.
 */
#include "ZipArchive.h"

#include "SheetRows.h"

#include <zip.h>

#include <unistd.h>

namespace data::sheetrows {

namespace {

// What a libzip error code says of the archive, in words for the user.
QString zipCause(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_EOF:
        return QStringLiteral("its zip archive is cut short or broken");
    case ZIP_ER_INCONS:
        return QStringLiteral("its zip archive is inconsistent");
    case ZIP_ER_CRC:
        return QStringLiteral("a part of it fails its checksum");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("a part of it cannot be unpacked");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("a part of it is packed in a way velmora does not know");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
        return QStringLiteral("it is protected by a password");
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("it is one piece of an archive split into several");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return QStringLiteral("the disk could not be read");
    default:
        break;
    }
    // Other codes get libzip's text, copied before zip_error_fini() releases what the error holds.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

Fault tooLarge()
{
    return Fault{Fault::TooLarge,
                 QStringLiteral("its parts unpack to more than %1 MB").arg(kMaxBytesInMb)};
}

} // namespace

ZipPart::ZipPart(ZipArchive& archive, zip_file* file, QString name)
    : m_archive(archive), m_file(file), m_name(std::move(name))
{
    // QIODevice refuses to read from a device that is not open.
    QIODevice::open(QIODevice::ReadOnly);
}

ZipPart::~ZipPart()
{
    zip_fclose(m_file);
}

void ZipPart::raiseFault() const
{
    // -1 is no libzip code, so it is told apart before zipCause() sees it.
    if (m_fault == -1)
        throw tooLarge();
    if (m_fault != 0)
        throw Fault{Fault::Damaged,
                    QStringLiteral("%1 (the part '%2')").arg(zipCause(m_fault), m_name)};
}

qint64 ZipPart::readData(char* data, qint64 maxSize)
{
    // The first fault sticks: later reads fail without touching libzip.
    if (m_fault != 0)
        return -1;
    const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
    if (n < 0) {
        m_fault = zip_error_code_zip(zip_file_get_error(m_file));
        // 0 means no fault, so a failure without a code still needs one.
        if (m_fault == 0)
            m_fault = ZIP_ER_READ;
        return -1;
    }
    // Counted as unpacked, not as the archive declares it: a forged size in
    // a zip bomb's directory stops nothing.
    m_archive.m_unpacked += n;
    if (m_archive.m_unpacked > kMaxBytes) {
        m_fault = -1;
        return -1;
    }
    return n;
}

ZipArchive::ZipArchive(int fd)
{
    int code = 0;
    m_zip = zip_fdopen(fd, ZIP_CHECKCONS, &code);
    // After a failure the descriptor is still ours to close, and no destructor runs for a
    // constructor that throws.
    if (!m_zip) {
        ::close(fd);
        throw Fault{Fault::Damaged, zipCause(code)};
    }
}

ZipArchive::~ZipArchive()
{
    zip_discard(m_zip);
}

bool ZipArchive::contains(const QString& name) const
{
    return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<ZipPart> ZipArchive::open(const QString& name)
{
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        throw Fault{Fault::Damaged, QStringLiteral("its part '%1' is missing").arg(name)};
    zip_stat_t st;
    zip_stat_init(&st);
    // A declared size is refused before unpacking; an undeclared one is left to readData(). The
    // cap keeps the sum from overflowing: with nothing unpacked, a declared 2^63 becomes kMaxBytes
    // + 1, still too large.
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        m_unpacked + qint64(std::min<zip_uint64_t>(st.size, kMaxBytes + 1)) > kMaxBytes)
        throw tooLarge();
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        throw Fault{Fault::Damaged,
                    QStringLiteral("%1 (the part '%2')")
                        .arg(zipCause(zip_error_code_zip(zip_get_error(m_zip))), name)};
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<ZipPart>(new ZipPart(*this, file, name));
}

QByteArray ZipArchive::read(const QString& name)
{
    const auto part = open(name);
    QByteArray bytes = part->readAll();
    // readAll() returns the bytes before a fault as if they were the whole.
    part->raiseFault();
    return bytes;
}

} // namespace data::sheetrows
