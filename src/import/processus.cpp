#include "processus.h"

#include "import/erreurs.h"
#include "import/pont.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#ifdef Q_OS_WIN
#include "import/processus_win.h"
#else
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace processus {
namespace {

// How often a running program checks whether its batch was stopped.
constexpr int TRANCHE_MS = 100;

#ifndef Q_OS_WIN
// Runs in the child between fork and exec: async-signal-safe calls only.
// A group of its own, so that the launcher and every program it starts in
// turn (LibreOffice's script, its splash, its worker) can be ended together;
// and the child dies with the thread that started it, should Velinor die.
void prendre_son_groupe()
{
    ::setsid();
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

// Ends what is left of the child's group. `groupe` is the child's pid,
// which is the group's id since setsid().
void finir_le_groupe(qint64 groupe)
{
    if (groupe > 0)
        ::kill(-pid_t(groupe), SIGKILL);
}
#endif

// Everything an outside program starts, ended together: a process group of
// its own on Linux, a job object on Windows (both launchers of LibreOffice
// hand over to a worker that killing the launcher alone would leave behind).
class Famille
{
public:
#ifdef Q_OS_WIN
    void preparer(QProcess &p, bool cacher)
    {
        p.setCreateProcessArgumentsModifier([this, cacher](QProcess::CreateProcessArguments *a) {
            if (cacher)
                processus_win::cacher_fenetre(a->startupInfo, &a->flags);
            arbre_.preparer(&a->flags, a->processInformation);
        });
    }
    // The child was created suspended: it runs once inside the job.
    void demarree(QProcess &) { arbre_.adopter(); }
    void finir() { arbre_.terminer(); }

private:
    processus_win::Arbre arbre_;
#else
    void preparer(QProcess &p, bool) { p.setChildProcessModifier(prendre_son_groupe); }
    void demarree(QProcess &p) { groupe_ = p.processId(); }
    void finir() { finir_le_groupe(groupe_); }

private:
    qint64 groupe_ = 0;
#endif
};

// Ends the program and everything it started.
void arreter(QProcess &p, Famille &famille)
{
    famille.finir();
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
    Famille famille;
    famille.preparer(p, cacher);
    // A stopped batch starts nothing more.
    if (QThread::currentThread()->isInterruptionRequested())
        throw pont::Annulation();
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(15000))
        throw ErreurLecture(QStringLiteral("%1 n'a pas pu être lancé : %2").arg(nom, p.errorString()));
    famille.demarree(p);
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
            arreter(p, famille);
            throw pont::Annulation();
        }
        if (chrono.elapsed() >= delai_ms) {
            arreter(p, famille);
            throw ErreurLecture(QStringLiteral("%1 n'a pas répondu dans les %2 secondes : il a été arrêté.")
                                    .arg(nom)
                                    .arg(delai_ms / 1000));
        }
    }
    issue.sortie += p.readAllStandardOutput();
    issue.erreurs += p.readAllStandardError();
    // A launcher that returned may leave workers behind: none outlives its run.
    famille.finir();
    issue.code = p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
    return issue;
}

} // namespace processus
