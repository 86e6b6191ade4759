/*
 * Prepares the texts that engine failures carry: messages are stripped of their trailing marks on
 * construction, and system error numbers are put into words that can complete a sentence.
 */
#include "EngineError.h"

#include <cerrno>
#include <cstring>

namespace engine {

// m_utf8 is made from the cleaned m_message, so m_message must stay declared first in the class.
// Keeping the UTF-8 copy as a member lets what() return a pointer that lasts as long as the
// exception.
EngineError::EngineError(const QString& message)
    : m_message(cleanEngineMessage(message)), m_utf8(m_message.toStdString())
{
}

QString systemCause(int errorNumber)
{
    switch (errorNumber) {
    case 0:
        return QStringLiteral("the system gave no reason");
    case ENAMETOOLONG:
        return QStringLiteral("its name or the path of its folder is too long");
    case EACCES:
    case EPERM:
        return QStringLiteral("velmora has no access to it or to its folder");
    case ENOENT:
        return QStringLiteral("it is not there");
    case ENOTDIR:
        return QStringLiteral("a part of its path is a file, not a folder");
    case ELOOP:
        return QStringLiteral("its path leads round in a circle of links");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("too many files are open");
    case EROFS:
        return QStringLiteral("the disk it is on can only be read");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EEXIST:
        return QStringLiteral("it is there already");
    case EIO:
        return QStringLiteral("the disk could not be read or written");
    default:
        // strerror() answers in the locale's encoding, hence no fromUtf8().
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

QString cleanEngineMessage(const QString& message)
{
    qsizetype end = message.size();
    while (end > 0) {
        const QChar c = message.at(end - 1);
        // "Disk full.\r\n" becomes "Disk full"; stops inside the text stay, and a text of nothing
        // but such characters becomes empty.
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'.')
            --end;
        else
            break;
    }
    return message.left(end);
}

} // namespace engine
