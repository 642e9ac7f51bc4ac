#pragma once

#include <QString>

#include <functional>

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
void executer(const std::function<void(const Dire &dire)> &travail, const Dire &montrer = {});

} // namespace travail_de_fond
