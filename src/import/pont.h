#pragma once

#include "import/erreurs.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThread;
class QWidget;

/// The interface-thread bridge: a load thread hands a function (a question,
/// a message box, a file dialog) to the interface thread and sleeps until it
/// has run there. Stopping a batch answers its pending question as cancelled,
/// so the interface thread never waits on a load thread that waits on it.
namespace pont {

/// Thrown on a load thread whose batch was stopped while it waited for, or
/// was about to ask, the interface thread.
class Annulation : public ErreurLecture
{
public:
    Annulation() : ErreurLecture(QStringLiteral("chargement interrompu")) {}
};

namespace detail {
/// Runs `tache` on the interface thread and waits; throws Annulation when the
/// batch is stopped first. `tache` may outlive the call (stopped batch), so it
/// owns everything it touches.
void executer(std::function<void()> tache);
bool sur_le_fil_interface();
} // namespace detail

/// Runs `fonction` on the interface thread and returns its result; its
/// exception is raised again on the calling thread. Called from the interface
/// thread, or before any application exists, it simply runs `fonction`.
/// The function is copied and may run after the caller has gone (a stopped
/// batch): it must capture by value.
template <class F>
auto au_premier_plan(F fonction) -> std::invoke_result_t<F &>
{
    using R = std::invoke_result_t<F &>;
    if (detail::sur_le_fil_interface())
        return fonction();
    if constexpr (std::is_void_v<R>) {
        detail::executer(std::move(fonction));
    } else {
        auto resultat = std::make_shared<std::optional<R>>();
        detail::executer([resultat, fonction]() mutable { resultat->emplace(fonction()); });
        return std::move(**resultat);
    }
}

/// Answers every question pending or showing for `fil` as cancelled and makes
/// its later questions fail at once. Interface thread; call after
/// `fil->requestInterruption()`.
void annuler(QThread *fil);

/// How many load threads are waiting for the interface thread now.
int en_attente();

/// Whether somebody can answer a question on this thread (false during the
/// command-line export). Readers give their "no answer" result at once when false.
bool questions_permises();

/// Marks the current thread as one on which nobody can answer, for its lifetime.
class SansQuestions
{
public:
    explicit SansQuestions(bool actif = true);
    ~SansQuestions();
    SansQuestions(const SansQuestions &) = delete;
    SansQuestions &operator=(const SansQuestions &) = delete;

private:
    bool avant_;
};

/// The window a question should sit over: the modal window in front, else the
/// active window. Interface thread.
QWidget *parent_des_questions();

} // namespace pont
