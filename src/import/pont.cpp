#include "pont.h"

#include "chrome/travail_de_fond.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>

namespace pont {
namespace {

enum class Etat { Attente, EnCours, Fini, Annule };

struct Porteur {
    std::function<void()> tache;
    QThread *fil = nullptr;
    Etat etat = Etat::Attente;
    std::exception_ptr erreur;
};

struct Registre {
    std::mutex verrou;
    std::condition_variable reveil;
    std::list<std::shared_ptr<Porteur>> porteurs;
};

Registre &registre()
{
    static Registre r;
    return r;
}

thread_local bool sans_questions = false;

// On the interface thread: runs the task unless its batch was stopped meanwhile.
void executer_porteur(const std::shared_ptr<Porteur> &porteur)
{
    Registre &r = registre();
    {
        std::lock_guard verrou(r.verrou);
        if (porteur->etat != Etat::Attente)
            return;
        porteur->etat = Etat::EnCours;
    }
    std::exception_ptr erreur;
    try {
        porteur->tache();
    } catch (...) {
        erreur = std::current_exception();
    }
    std::lock_guard verrou(r.verrou);
    if (porteur->etat != Etat::EnCours)
        return; // stopped while it ran: nobody waits for this answer any more
    porteur->erreur = erreur;
    porteur->etat = Etat::Fini;
    r.reveil.notify_all();
}

} // namespace

namespace detail {

bool sur_le_fil_interface()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void executer(std::function<void()> tache)
{
    Registre &r = registre();
    auto porteur = std::make_shared<Porteur>();
    porteur->tache = std::move(tache);
    porteur->fil = QThread::currentThread();
    {
        // Checked under the lock that annuler takes: a batch stopped from now on sees this question.
        std::lock_guard verrou(r.verrou);
        if (porteur->fil->isInterruptionRequested())
            throw Annulation();
        r.porteurs.push_back(porteur);
    }
    // A question that comes during a save or a print waits for its end: nobody could answer it then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [porteur] {
            travail_de_fond::des_que_libre(QCoreApplication::instance(), [porteur] { executer_porteur(porteur); });
        },
        Qt::QueuedConnection);
    std::unique_lock verrou(r.verrou);
    r.reveil.wait(verrou, [&] { return porteur->etat == Etat::Fini || porteur->etat == Etat::Annule; });
    r.porteurs.remove(porteur);
    const Etat etat = porteur->etat;
    const std::exception_ptr erreur = porteur->erreur;
    verrou.unlock();
    if (etat == Etat::Annule)
        throw Annulation();
    if (erreur)
        std::rethrow_exception(erreur);
}

} // namespace detail

void annuler(QThread *fil)
{
    Registre &r = registre();
    std::lock_guard verrou(r.verrou);
    for (const auto &porteur : r.porteurs)
        if (porteur->fil == fil && (porteur->etat == Etat::Attente || porteur->etat == Etat::EnCours))
            porteur->etat = Etat::Annule;
    r.reveil.notify_all();
}

int en_attente()
{
    Registre &r = registre();
    std::lock_guard verrou(r.verrou);
    int n = 0;
    for (const auto &porteur : r.porteurs)
        n += porteur->etat == Etat::Attente || porteur->etat == Etat::EnCours ? 1 : 0;
    return n;
}

bool questions_permises()
{
    return !sans_questions;
}

SansQuestions::SansQuestions(bool actif) : avant_(sans_questions)
{
    sans_questions = sans_questions || actif;
}

SansQuestions::~SansQuestions()
{
    sans_questions = avant_;
}

QWidget *parent_des_questions()
{
    if (QWidget *modale = QApplication::activeModalWidget())
        return modale;
    return QApplication::activeWindow();
}

} // namespace pont
