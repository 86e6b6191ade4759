/*
 * Uses one name for both organization and application in QSettings.
 */
#include "UserConfiguration.h"

namespace data {

QSettings userConfiguration()
{
    return QSettings(QStringLiteral("velmora"), QStringLiteral("velmora"));
}

} // namespace data
