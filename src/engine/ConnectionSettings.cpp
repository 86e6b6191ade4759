/*
 * Builds and reads the settings text, a row of key=value pairs set apart by semicolons. parse()
 * takes the file, user and mode out of such a text, and the path and mode queries work from those
 * fields without opening the file. loginUserName() does not go through parse(): it searches the
 * raw text and returns what it finds untrimmed and with its quotes.
 */
#include "ConnectionSettings.h"

#include <QDir>
#include <QStringList>

namespace engine {

QString defaultConnectionString()
{
    static const char* const pairs[] = {
        "Provider=Microsoft.Jet.OLEDB.4.0",
        "User ID=Admin",
        "Data Source=velmora.mdb",
        "Mode=Share Deny None",
        "Persist Security Info=False",
        "Jet OLEDB:System database=\"\"",
        "Jet OLEDB:Registry Path=\"\"",
        "Jet OLEDB:Database Password=\"\"",
        "Jet OLEDB:Engine Type=5",
        "Jet OLEDB:Database Locking Mode=1",
        "Jet OLEDB:Global Partial Bulk Ops=2",
        "Jet OLEDB:Global Bulk Transactions=1",
        "Jet OLEDB:New Database Password=\"\"",
        "Jet OLEDB:Create System Database=False",
        "Jet OLEDB:Encrypt Database=False",
        "Jet OLEDB:Don't Copy Locale on Compact=False",
        "Jet OLEDB:Compact Without Replica Repair=False",
        "Jet OLEDB:SFP=False",
    };
    QStringList list;
    for (const char* p : pairs)
        list << QString::fromUtf8(p);
    // join() puts no ";" after the last pair. loginUserName() needs one behind the user name, so
    // the User ID pair must not become the last entry.
    return list.join(u';');
}

QString ConnectionSettings::filePath(const QString& directory) const
{
    // Without this test an empty name would resolve to the directory itself.
    if (dataSource.isEmpty())
        return QString();
    const QDir base(directory.isEmpty() ? QDir::currentPath() : directory);
    // An absolute data source ignores `base`. cleanPath() works on the text alone: "../a.mdb" in
    // "/x/y" becomes "/x/a.mdb".
    return QDir::cleanPath(base.absoluteFilePath(dataSource));
}

bool ConnectionSettings::readOnlyMode() const
{
    // The whole value must match, so "ReadWrite" does not count as read-only.
    return mode.trimmed().compare(u"Read", Qt::CaseInsensitive) == 0;
}

bool ConnectionSettings::exclusiveMode() const
{
    return mode.contains(u"Exclusive", Qt::CaseInsensitive);
}

ConnectionSettings ConnectionSettings::parse(const QString& text)
{
    ConnectionSettings s;
    for (const QString& pair : text.split(u';', Qt::SkipEmptyParts)) {
        // The first "=" splits the pair, so a value may itself contain "=". A piece without one is
        // skipped.
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = pair.left(eq).trimmed();
        QString value = pair.mid(eq + 1).trimmed();
        // The size test keeps a lone quote from serving as both opening and closing quote.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // When a key occurs twice, the later value wins.
        if (key.compare(u"Data Source", Qt::CaseInsensitive) == 0)
            s.dataSource = value;
        else if (key.compare(u"User ID", Qt::CaseInsensitive) == 0)
            s.userId = value;
        else if (key.compare(u"Mode", Qt::CaseInsensitive) == 0)
            s.mode = value;
    }
    return s;
}

QString loginUserName(const QString& settingsText)
{
    const QString marker = QStringLiteral("USER ID=");
    const qsizetype start = settingsText.indexOf(marker, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype from = start + marker.size();
    const qsizetype end = settingsText.indexOf(u';', from);
    if (end < 0)
        return {};
    return settingsText.mid(from, end - from);
}

} // namespace engine
