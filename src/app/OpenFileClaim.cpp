#include "OpenFileClaim.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr char kShow[] = "show\n";

// Claims of one user on one file meet under this name, and no others: the
// user is part of it, so that another user's velmora on a shared folder is
// not taken for this user's.
QString claimName(const QString& canonical)
{
#ifdef Q_OS_UNIX
    const QByteArray user = QByteArray::number(qulonglong(::getuid()));
#else
    const QByteArray user = qgetenv("USERNAME");
#endif
    const QByteArray hash =
        QCryptographicHash::hash(user + '\0' + canonical.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QStringLiteral("velmora-") + QString::fromLatin1(hash);
}

} // namespace

QString OpenFileClaim::canonicalPath(const QString& databasePath)
{
    const QFileInfo file(databasePath);
    QString path = file.canonicalFilePath();
    if (path.isEmpty()) {
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        path = folder.isEmpty() ? QDir::cleanPath(file.absoluteFilePath())
                                : folder + u'/' + file.fileName();
    }
#ifdef Q_OS_WIN
    // One file, whatever letter case its path is typed in.
    path = path.toLower();
#endif
    return path;
}

OpenFileClaim::OpenFileClaim(const QString& databasePath, QObject* parent)
    : QObject(parent), m_name(claimName(canonicalPath(databasePath)))
{
    m_lock = std::make_unique<QLockFile>(QDir(QDir::tempPath()).filePath(m_name + ".lock"));
    // Held as long as its program runs, however long that is; a lock whose
    // program has ended is stale.
    m_lock->setStaleLockTime(0);
    // A lock left by a program that ended without removing it is taken over.
    if (!m_lock->tryLock(0) && m_lock->error() == QLockFile::LockFailedError)
        return;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours: a socket left behind by a program that ended is stale.
    QLocalServer::removeServer(m_name);
    server->listen(m_name);
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine())
                    if (socket->readLine() == kShow && m_showRequested)
                        m_showRequested();
            });
        }
    });
    // Held also when the lock could not be made (no temporary folder) or
    // nobody could be told (no socket): what cannot be claimed does not stop
    // the program.
    m_server = server;
}

OpenFileClaim::~OpenFileClaim() = default;

bool OpenFileClaim::askHolderToShow() const
{
    // The holder listens once it has its lock, a moment after it started.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        QLocalSocket socket;
        socket.connectToServer(m_name);
        if (socket.waitForConnected(500)) {
            socket.write(kShow);
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
            }
            const bool sent = socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return sent;
        }
        QThread::msleep(50);
    }
    return false;
}
