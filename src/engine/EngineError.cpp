/*
 * Cleans an engine's message once and keeps it both as a QString and as UTF-8, so what() hands out
 * a pointer without converting anything.
 */
#include "EngineError.h"

namespace engine {

// m_utf8 is built from m_message, so m_message must stay declared before it.
EngineError::EngineError(const QString& message)
    : m_message(cleanEngineMessage(message)), m_utf8(m_message.toStdString())
{
}

QString cleanEngineMessage(const QString& message)
{
    qsizetype end = message.size();
    while (end > 0) {
        const QChar c = message.at(end - 1);
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'.')
            --end;
        else
            break;
    }
    return message.left(end);
}

} // namespace engine
