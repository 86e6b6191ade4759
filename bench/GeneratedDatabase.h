#pragma once

// The generated databases the benchmarks share: a velmora.mdb of N students
// in a folder of its own in their cache folder, made by velmora-newdb the
// first time it is asked for and kept for the next runs. The folder is named
// by the number of students and the file's version, so that a file an
// earlier velmora made is never measured as one of this version.

#include "DatabaseFormat.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

// The folder `name` (and the version) in `cache` holding a database made
// with `newdb` and `makerArgs` when it is not there; a failure is printed,
// prefixed by `program`, and ends the benchmark with status 2.
inline QString generatedDatabase(const char* program, const QString& cache, const QString& newdb,
                                 const QString& name, const QStringList& makerArgs)
{
    const auto fail = [program](const QString& what) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(what));
        std::exit(2);
    };
    const QString folder =
        QDir(cache).filePath(QStringLiteral("%1-version-%2").arg(name).arg(engine::kSchemaVersion));
    const QString file = QDir(folder).filePath(QStringLiteral("velmora.mdb"));
    if (QFile::exists(file))
        return folder;
    if (newdb.isEmpty() || !QFile::exists(newdb))
        fail(QStringLiteral("velmora-newdb not found; pass --newdb PATH"));
    QDir().mkpath(folder);
    std::printf("making %s (velmora-newdb %s) ...\n", qPrintable(file),
                qPrintable(makerArgs.join(u' ')));
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    // Made under another name first, so that an interrupted run leaves no
    // half-made database to be reused.
    const QString partial = file + QStringLiteral(".making");
    QFile::remove(partial);
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    maker.start(newdb, QStringList{partial} + makerArgs);
    if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0 || !QFile::rename(partial, file))
        fail(QStringLiteral("cannot make %1").arg(file));
    std::printf("  made in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return folder;
}

// The database of `students` generated students ("--students N").
inline QString generatedDatabase(const char* program, const QString& cache, const QString& newdb,
                                 int students)
{
    return generatedDatabase(program, cache, newdb, QStringLiteral("students-%1").arg(students),
                             {QStringLiteral("--students"), QString::number(students)});
}

} // namespace bench
