#pragma once

#include "TableWriter.h"

#include <QString>

#include <memory>

class QIODevice;

namespace reports {

// Writes a table as an Excel workbook (.xlsx) of one sheet that spreadsheets
// open with every value as stored: the column titles in bold in the first
// row, which stays in view (the panes are frozen under it) and carries the
// filter buttons; each column as wide as its longest line of text (capped at
// kMaxColumnWidth characters).
//
// A cell is written by its kind (CellKind): text as a text cell whatever it
// looks like, so that "+7 912 345-67-89" keeps its "+" and "007" its zeros; a
// Number as a number; a DateTime as a date cell shown "dd.mm.yyyy", with
// "hh:mm" (and ":ss" when there are seconds) unless the time is midnight; a
// DateText that is a valid dd.MM.yyyy date as a date cell shown the same. A
// cell of these three kinds that holds something else, or a date before 1900
// (which spreadsheets do not count), is written as text. An empty cell is
// left empty.
//
// Rows are written to a temporary file as they come, so a report of any
// length is written as a stream; finish() hands the whole workbook to the
// device.
class XlsxWriter : public TableWriter
{
public:
    static constexpr int kMaxColumnWidth = 60; // characters

    // A workbook whose one sheet is named after `sheetName` (see sheetName()).
    // The device must be open for writing and outlive the writer; nothing is
    // written to it before finish(). Raises engine::EngineError when the
    // temporary file cannot be made.
    XlsxWriter(QIODevice& device, const QString& sheetName);
    // A workbook not finished is thrown away; the device is left as it was.
    ~XlsxWriter() override;
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // The first row. Raises engine::EngineError when a row was written before.
    void writeTitles(const QStringList& titles) override;
    // Raises engine::EngineError when a cell holds more than a spreadsheet's
    // cell takes (32,767 characters) or the sheet has no room for the row.
    void writeRow(std::span<const std::string_view> cells,
                  std::span<const CellKind> kinds) override;
    // Completes the workbook and writes it to the device. Raises
    // engine::EngineError with the reason when it cannot be completed or
    // written; the writer takes no more rows either way.
    void finish();

    // `title` made a name a spreadsheet takes for a sheet: each of [ ] : * ? /
    // \ and each control character a blank, runs of blanks one, no blank or
    // apostrophe at either end, at most 31 characters; "Лист1" when nothing
    // is left.
    static QString sheetName(const QString& title);

private:
    struct Book;
    std::unique_ptr<Book> m_book;
};

} // namespace reports
