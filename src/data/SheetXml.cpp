/*
 * Feeds one archive part to Qt's XML reader and turns what ended the reading early into a Fault
 * naming the part.
 */
#include "SheetXml.h"

#include "SheetRows.h"

namespace data::sheetrows {

XmlPart::XmlPart(ZipArchive& zip, const QString& name)
    : m_part(zip.open(name)), m_reader(m_part.get())
{
}

void XmlPart::check() const
{
    // The part's own fault goes first, since a part cut short also looks like broken XML.
    m_part->raiseFault();
    if (m_reader.hasError())
        raise(QStringLiteral("is not well-formed XML (line %1, column %2)")
                  .arg(m_reader.lineNumber())
                  .arg(m_reader.columnNumber()));
}

void XmlPart::raise(const QString& what) const
{
    throw Fault{Fault::Damaged, QStringLiteral("its part '%1' %2").arg(name(), what)};
}

} // namespace data::sheetrows
