#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What the tests of the command-line tool share: running it, and the files it reads and writes.

// What a run of a program said and how it ended; exitCode -1 when it did not end normally.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts program in p, which the caller may have given a folder, an environment or input, and
// waits for it up to 30 s.
inline Run runIn(QProcess& p, const QString& program, const QStringList& args) {
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) {
        // Said in the log, so that a run that fails here shows whether the program did not
        // start, crashed or hung.
        qWarning("%s %s did not end normally: %s; its errors: %s", qPrintable(program),
                 qPrintable(args.join(QLatin1Char(' '))), qPrintable(p.errorString()),
                 p.readAllStandardError().constData());
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

#ifdef TARNWICK_DB
inline Run run(const QStringList& args, QProcess& p) {
    return runIn(p, QStringLiteral(TARNWICK_DB), args);
}

inline Run run(const QStringList& args, const QString& program = QStringLiteral(TARNWICK_DB),
               const QString& workingDir = {}) {
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    return runIn(p, program, args);
}
#endif

// A file's bytes, "<missing>" when it cannot be read.
inline QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A test's own temporary folder and the fixture files it writes there.
class FixtureFolder {
protected:
    QString fixture(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};
