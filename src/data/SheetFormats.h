#pragma once

#include "Sheet.h"
#include "SheetRows.h"

#include <QByteArray>
#include <QStringList>

namespace data::sheetrows {

class ZipArchive;

// The readers of each kind of file, behind sheetNames() and readSheet().
// Each raises Fault for a file it cannot read (NoSuchSheet for an index past
// its sheets) and lets Stopped through from the ticker.

// Office Open XML (.xlsx): an archive holding xl/workbook.xml.
QStringList xlsxSheetNames(ZipArchive& zip);
Sheet readXlsxSheet(ZipArchive& zip, int index, Ticker& ticker);

// OpenDocument (.ods): an archive holding mimetype and content.xml.
bool isOdsArchive(ZipArchive& zip);
QStringList odsSheetNames(ZipArchive& zip);
Sheet readOdsSheet(ZipArchive& zip, int index, Ticker& ticker);

// Text separated by commas, semicolons or tabs (.csv), from the file's bytes:
// UTF-8 with or without its byte order mark, else Windows-1251. Raises a
// NotSpreadsheet fault when the bytes are no text.
QString csvText(const QByteArray& bytes);
std::vector<std::vector<SheetCell>> readCsvRows(const QString& text, Ticker& ticker);

} // namespace data::sheetrows
