#pragma once

#include "TableWriter.h"

#include <QStringList>

#include <span>
#include <string>
#include <string_view>

class QIODevice;

namespace reports {

// Writes a table as CSV that spreadsheets open with Cyrillic text intact:
// UTF-8 with a byte order mark (without it Excel reads the bytes as the
// system's 8-bit code page), cells separated by commas, lines ended by CR LF,
// as RFC 4180 has it. A cell holding a comma, a double quote, a line break or
// a blank at either end is put in double quotes, each inner quote doubled.
//
// A cell a spreadsheet would take for a formula (one beginning with "=" or
// "@", a tab or a carriage return, or with "+" or "-" followed by more than a
// number or a phone number) gets an apostrophe in front, so that opening the
// file never runs what someone typed into a field. "+7 912 345-67-89" and "-"
// are written as they are.
//
// Output is buffered and handed to the device in pieces as it grows, so a
// report of any length is written as a stream. Every cell is text: the kinds
// a row is given are not written.
class CsvWriter : public TableWriter
{
public:
    // Writes the byte order mark at once. The device must be open for writing
    // and outlive the writer. Raises engine::EngineError when it cannot be
    // written.
    explicit CsvWriter(QIODevice& device);
    // Writes what is still buffered; a failure then goes unreported, so
    // callers finish with flush().
    ~CsvWriter() override;
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    void writeTitles(const QStringList& titles) override;
    // One row of UTF-8 cells.
    void writeRow(std::span<const std::string_view> cells);
    void writeRow(std::span<const std::string_view> cells, std::span<const CellKind>) override
    {
        writeRow(cells);
    }
    // Hands everything buffered to the device. Raises engine::EngineError
    // with the device's error when it cannot be written.
    void flush();

private:
    void appendCell(std::string_view cell);

    QIODevice& m_device;
    std::string m_buffer;
};

} // namespace reports
