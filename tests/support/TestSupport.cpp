#include "TestSupport.h"

#include "ConnectionSettings.h"

#include <QProcess>

namespace testsupport {

bool makeDatabase(const QString& path, const QStringList& args)
{
#ifdef VELMORA_NEWDB
    QProcess maker;
    maker.start(QStringLiteral(VELMORA_NEWDB), QStringList{path} + args);
    if (!maker.waitForFinished(600000) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0) {
        qWarning("database maker failed: %s", maker.readAllStandardError().constData());
        return false;
    }
    return true;
#else
    Q_UNUSED(path);
    Q_UNUSED(args);
    qWarning("the database maker is not built");
    return false;
#endif
}

QString settingsFor(const QString& fileName)
{
    QString s = engine::defaultConnectionString();
    s.replace(QStringLiteral("Data Source=velmora.mdb"), QStringLiteral("Data Source=") + fileName);
    return s;
}

} // namespace testsupport
