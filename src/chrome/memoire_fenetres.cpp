#include "memoire_fenetres.h"

#include "app/config.h"
#include "chrome/barre_titre.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace memoire_fenetres {
namespace {

QSize bornee(const QSize &taille, const QSize &limite)
{
    return taille.boundedTo(limite);
}

} // namespace

std::optional<Fiche> _fiche(const QString &nom)
{
    const config::Json fenetres = config::lire(CLE);
    if (!fenetres.is_object())
        return std::nullopt;
    const auto trouve = fenetres.find(nom.toStdString());
    if (trouve == fenetres.end() || !trouve->is_object())
        return std::nullopt;
    const config::Json &r = *trouve;
    long long x = 0, y = 0, l = 0, h = 0;
    if (!r.contains("x") || !r.contains("y") || !r.contains("l") || !r.contains("h")
        || !config::entier(r["x"], x) || !config::entier(r["y"], y) || !config::entier(r["l"], l)
        || !config::entier(r["h"], h))
        return std::nullopt;
    if (l < 50 || h < 50)
        return std::nullopt;
    return Fiche{QRect(int(x), int(y), int(l), int(h)), r.contains("max") && config::vrai(r["max"])};
}

std::optional<int> _ecran_d_accueil(const QRect &rect, const QList<QRect> &zones)
{
    const QRect bande(rect.x(), rect.y(), rect.width(), _BANDE_TITRE);
    for (int i = 0; i < zones.size(); ++i) {
        const QRect visible = zones[i].intersected(bande);
        if (visible.width() >= _LARGEUR_SAISIE && visible.height() >= _HAUTEUR_SAISIE)
            return i;
    }
    return std::nullopt;
}

QRect _geometrie(const QRect &memoire, const QRect &actuelle, const QList<QRect> &zones,
                 const QRect &primaire)
{
    if (const std::optional<int> ecran = _ecran_d_accueil(memoire, zones))
        return QRect(memoire.topLeft(), bornee(memoire.size(), zones[*ecran].size()));
    // The screens have changed since: the position is worthless, the size is not.
    return QRect(actuelle.topLeft(), bornee(memoire.size(), primaire.size()));
}

bool _appliquer(QWidget *fenetre, const QString &nom)
{
    const std::optional<Fiche> fiche = _fiche(nom);
    if (!fiche)
        return false;
    QList<QRect> zones;
    for (const QScreen *ecran : QGuiApplication::screens())
        zones << ecran->availableGeometry();
    const QScreen *primaire = QGuiApplication::primaryScreen();
    const QRect cible = _geometrie(fiche->geometrie, fenetre->geometry(), zones,
                                   primaire ? primaire->availableGeometry() : fiche->geometrie);
    if (_ecran_d_accueil(fiche->geometrie, zones))
        fenetre->setGeometry(cible);
    else
        fenetre->resize(cible.size());
    if (fiche->max) {
        // Through the title bar only: it also takes the ring and the shadow away.
        QTimer::singleShot(0, fenetre, [fenetre] {
            const barre_titre::PiecesCadre *p = barre_titre::pieces(fenetre);
            if (p && p->_barre_titre && fenetre->isVisible() && !fenetre->isMaximized())
                p->_barre_titre->basculer();
        });
    }
    return true;
}

void _ecrire(const QString &nom, const QRect &geometrie, bool max)
{
    config::Json fiche = config::Json::object();
    fiche["x"] = geometrie.x();
    fiche["y"] = geometrie.y();
    fiche["l"] = geometrie.width();
    fiche["h"] = geometrie.height();
    fiche["max"] = max;
    bool change = false;
    config::modifier([&](config::Json &reglages) {
        config::Json &fenetres = reglages[CLE];
        if (!fenetres.is_object())
            fenetres = config::Json::object();
        config::Json &ancienne = fenetres[nom.toStdString()];
        if (ancienne == fiche)
            return;
        ancienne = fiche;
        change = true;
    });
    if (change)
        config::enregistrer(); // a failure keeps the record in memory for the next save
}

Memoire::Memoire(QWidget *fenetre, const QString &nom)
    : QObject(fenetre), fenetre_(fenetre), nom_(nom), derniere_(fenetre->geometry())
{
    setObjectName(QStringLiteral("_memoire_fenetre"));
    fenetre->installEventFilter(this);
}

bool Memoire::eventFilter(QObject *objet, QEvent *event)
{
    if (objet != fenetre_)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (fenetre_->isVisible() && !fenetre_->isMaximized())
            derniere_ = fenetre_->geometry();
        break;
    case QEvent::Hide:
        _ecrire(nom_, derniere_, fenetre_->isMaximized());
        break;
    default:
        break;
    }
    return false;
}

bool retenir(QWidget *fenetre, const QString &nom)
{
    const bool applique = _appliquer(fenetre, nom);
    new Memoire(fenetre, nom);
    return applique;
}

} // namespace memoire_fenetres
