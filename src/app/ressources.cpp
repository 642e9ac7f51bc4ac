#include "ressources.h"

#include <QtGlobal>

void charger_ressources()
{
    // The core is a static library: its resources must be registered by hand.
    static const bool fait = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(fait);
}
