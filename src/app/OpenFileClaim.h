#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// Which velmora of this user has a database file open. The first to claim a
// file holds it while the claim lives; another claim on the same file (by
// any path that leads to it: a relative one, a link) learns that it is held
// and can ask the holder to bring its main window forward. Claims on other
// files do not meet.
class OpenFileClaim : public QObject
{
    Q_OBJECT

public:
    // Claims the file at `databasePath`, which need not exist yet. When no
    // claim can be made at all (no folder for it), the file counts as held
    // here: nothing is in the way.
    explicit OpenFileClaim(const QString& databasePath, QObject* parent = nullptr);
    ~OpenFileClaim() override;

    // Whether this claim holds the file.
    bool holds() const { return m_server != nullptr; }

    // For a claim that does not hold the file: asks the holder to bring its
    // main window forward. Returns whether the holder took the request.
    bool askHolderToShow() const;

    // Called, in the holder, each time another claim asks it to show.
    void setShowRequested(std::function<void()> handler) { m_showRequested = std::move(handler); }

    // The path by which claims compare files: the file's canonical path (its
    // folder's, when the file does not exist yet), as the user sees it.
    static QString canonicalPath(const QString& databasePath);

private:
    QString m_name; // of the lock file and the local server
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_showRequested;
};
