#pragma once

#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/reception.h"

#include <QColor>
#include <QEventLoop>
#include <QStringList>

/// As the home window loads: a load thread through the real readers, then the one reception.
inline QList<Original> charger_comme_l_accueil(const QStringList &fichiers)
{
    Chargement chargement;
    QList<Original> originaux;
    QEventLoop boucle;
    QObject::connect(&chargement, &Chargement::termine, &boucle, [&](const Lot &lot, const QStringList &) {
        originaux = reception::recevoir(lot);
        boucle.quit();
    });
    chargement.demarrer([](const QString &c) { return aiguillage::charger(c); }, fichiers);
    boucle.exec();
    return originaux;
}

/// Colours equal but for the codec's rounding.
inline bool couleur_proche(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}
