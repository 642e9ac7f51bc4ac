#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Outside programs: always started with a list of arguments (never through
/// a shell), window hidden, output captured, killed at their time-out or as
/// soon as the load thread is asked to stop. On Linux each runs in a process
/// group of its own, which is ended whole: a launcher never leaves its
/// workers behind, whether the run ends, times out or is stopped.
namespace processus {

struct Issue {
    int code = -1;
    QByteArray sortie;
    QByteArray erreurs;
};

/// Runs `programme` with `arguments` and waits at most `delai_ms`.
/// Throws ErreurLecture when it cannot start or times out ("{nom} n'a pas
/// répondu dans les {n} secondes…"), pont::Annulation when the thread is
/// interrupted (then nothing is started). `cacher` hides its window (Windows).
Issue lancer(const QString &programme, const QStringList &arguments, int delai_ms,
             const QString &nom, bool cacher = true);

/// Text of a program's output decoded as UTF-8, undecodable bytes replaced.
QString texte(const QByteArray &octets);

} // namespace processus
