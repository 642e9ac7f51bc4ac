#pragma once

#include <QString>

#include <functional>

class QObject;

/// Long work (saving or reading a layout) run off the interface thread while
/// the window keeps painting.
namespace travail_de_fond {

/// How long a piece of work may last before the waiting overlay shows its progress, ms.
inline constexpr int DELAI_VOILE = 1000;

/// Hands a progress text from the worker thread to the interface thread.
using Dire = std::function<void(const QString &texte)>;

/// Runs `travail` on a thread of its own and returns once it has ended,
/// rethrowing here whatever it threw. Meanwhile the calling (interface)
/// thread keeps painting and running its timers; clicks, keys and drops made
/// meanwhile are dropped, never replayed once the work is done.
/// `travail` tells its progress through the function it is given, callable
/// from its thread; each text reaches `montrer` on the calling thread, all of
/// them before this returns.
/// Deliveries held meanwhile (`des_que_libre`) are let go once it has ended.
void executer(const std::function<void(const Dire &dire)> &travail, const Dire &montrer = {});

/// Whether a piece of work is running now. Interface thread.
bool en_cours();

/// Runs `livraison` now; or, while a piece of work runs, holds it until the work
/// has ended and its caller is back in the event loop (a batch that finished
/// during a save must not open a dialog nobody can answer, nor add pages that
/// would then pass for saved). Dropped if `contexte` goes first. Interface thread.
void des_que_libre(QObject *contexte, std::function<void()> livraison);

} // namespace travail_de_fond
