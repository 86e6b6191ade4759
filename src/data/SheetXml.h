#pragma once

#include "ZipArchive.h"

#include <QXmlStreamReader>

#include <memory>

namespace data::sheetrows {

// A part of a zip archive read as XML with Qt's stream reader, unpacked as
// the reader goes.
class XmlPart
{
public:
    // Opens the part `name`; raises Fault as ZipArchive::open does.
    XmlPart(ZipArchive& zip, const QString& name);

    QXmlStreamReader& reader() { return m_reader; }
    const QString& name() const { return m_part->name(); }

    // Raises the Fault that ended the reading before its end: the part's own
    // (damaged, too large) or the XML's (not well-formed); returns when none.
    void check() const;
    // Raises a Damaged fault saying `what` of this part.
    [[noreturn]] void raise(const QString& what) const;
    // Moves to the next child element of the current one; false at its end
    // (or on an error, which check() raises).
    bool nextChild() { return m_reader.readNextStartElement(); }

private:
    std::unique_ptr<ZipPart> m_part;
    QXmlStreamReader m_reader;
};

} // namespace data::sheetrows
