#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

struct zip;
struct zip_file;

namespace data::sheetrows {

class ZipArchive;

// One part of a zip archive, unpacked as it is read. Reading fails (returns
// -1, and fault() says why) when the part is damaged or the archive has
// unpacked more than sheetrows::kMaxBytes in all.
class ZipPart : public QIODevice
{
public:
    ~ZipPart() override;

    const QString& name() const { return m_name; }
    // Raises the Fault that made reading fail; returns when none did.
    void raiseFault() const;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    friend class ZipArchive;
    ZipPart(ZipArchive& archive, zip_file* file, QString name);

    ZipArchive& m_archive;
    zip_file* m_file;
    QString m_name;
    int m_fault = 0; // 0, or the libzip error code; -1 past the size limit
};

// A zip archive opened for reading (libzip), its parts found by name without
// regard to case. Raises sheetrows::Fault (Damaged) when the archive or a
// part is broken, (TooLarge) when its parts unpack to more than kMaxBytes.
class ZipArchive
{
public:
    // Takes the open file `fd`; it is closed with the archive, or at once when
    // this raises.
    explicit ZipArchive(int fd);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool contains(const QString& name) const;
    // The part `name`, opened for reading; a Damaged fault when it is missing.
    std::unique_ptr<ZipPart> open(const QString& name);
    // The whole of the part `name`.
    QByteArray read(const QString& name);

private:
    friend class ZipPart;
    zip* m_zip = nullptr;
    qint64 m_unpacked = 0;
};

} // namespace data::sheetrows
