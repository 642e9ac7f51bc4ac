#include "processus.h"

#include "import/erreurs.h"
#include "import/pont.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#ifdef Q_OS_WIN
#include "import/processus_win.h"
#endif

namespace processus {
namespace {

// How often a running program checks whether its batch was stopped.
constexpr int TRANCHE_MS = 100;

void arreter(QProcess &p)
{
    p.kill();
    p.waitForFinished(2000);
}

} // namespace

QString texte(const QByteArray &octets)
{
    return QString::fromUtf8(octets); // invalid sequences become U+FFFD
}

Issue lancer(const QString &programme, const QStringList &arguments, int delai_ms, const QString &nom,
             bool cacher)
{
    QProcess p;
    p.setProgram(programme);
    p.setArguments(arguments);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    if (cacher)
        p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *a) {
            processus_win::cacher_fenetre(a->startupInfo, &a->flags);
        });
#else
    Q_UNUSED(cacher);
#endif
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(15000))
        throw ErreurLecture(QStringLiteral("%1 n'a pas pu être lancé : %2").arg(nom, p.errorString()));
    Issue issue;
    QElapsedTimer chrono;
    chrono.start();
    QThread *fil = QThread::currentThread();
    for (;;) {
        // Read as it comes, so a talkative program never blocks on a full pipe.
        const bool fini = p.waitForFinished(TRANCHE_MS);
        issue.sortie += p.readAllStandardOutput();
        issue.erreurs += p.readAllStandardError();
        if (fini || p.state() == QProcess::NotRunning)
            break;
        if (fil->isInterruptionRequested()) {
            arreter(p);
            throw pont::Annulation();
        }
        if (chrono.elapsed() >= delai_ms) {
            arreter(p);
            throw ErreurLecture(QStringLiteral("%1 n'a pas répondu dans les %2 secondes : il a été arrêté.")
                                    .arg(nom)
                                    .arg(delai_ms / 1000));
        }
    }
    issue.sortie += p.readAllStandardOutput();
    issue.erreurs += p.readAllStandardError();
    issue.code = p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
    return issue;
}

} // namespace processus
