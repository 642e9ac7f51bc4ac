#include "barres_boutons.h"

#include "app/config.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

#include <algorithm>
#include <cstdlib>

namespace barres {

QPixmap curseur_orange()
{
    QPixmap pixmap(26, 26);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPoint points[] = {{3, 2}, {3, 19}, {8, 15}, {11, 22}, {14, 20}, {11, 14}, {17, 13}};
    p.setBrush(QColor(QLatin1String(ORANGE)));
    p.setPen(QPen(QColor(0, 0, 0, 200), 2));
    p.drawPolygon(points, int(std::size(points)));
    return pixmap;
}

QPixmap vignette(QWidget *widget)
{
    const QPixmap prise = widget->grab();
    QPixmap pixmap(prise.size());
    pixmap.setDevicePixelRatio(prise.devicePixelRatio());
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setOpacity(0.75);
    p.drawPixmap(0, 0, prise);
    return pixmap;
}

QMenu *ouvrir_menu_au_clic(QPushButton *bouton, QMenu *menu)
{
    QObject::connect(bouton, &QPushButton::clicked, menu, [bouton, menu] {
        menu->exec(bouton->mapToGlobal(QPoint(0, bouton->height())));
    });
    return menu;
}

namespace {

QString couleur_hexa(const QColor &c)
{
    return c.name(QColor::HexRgb).toLower();
}

QString regle_fond(const char *selecteur, const QColor &c)
{
    return QStringLiteral("%1 { background-color: %2; }")
        .arg(QLatin1String(selecteur), couleur_hexa(c));
}

} // namespace

QString feuille_apparence(const Json &apparence)
{
    if (!apparence.is_object() || apparence.empty())
        return {};
    auto champ = [&](const char *cle) {
        return apparence.contains(cle) ? apparence.at(cle) : Json();
    };
    QStringList regles;
    const QString famille = config::texte(champ("famille")).trimmed();
    if (!famille.isEmpty())
        regles << QStringLiteral("font-family: \"%1\";").arg(famille);
    long long taille = 0;
    if (!config::entier(champ("taille"), taille))
        taille = 0;
    if (taille > 0)
        regles << QStringLiteral("font-size: %1pt;").arg(taille);
    regles << (config::vrai(champ("gras")) ? QStringLiteral("font-weight: bold;")
                                           : QStringLiteral("font-weight: normal;"));
    regles << (config::vrai(champ("italique")) ? QStringLiteral("font-style: italic;")
                                               : QStringLiteral("font-style: normal;"));
    const QString couleur = config::texte(champ("couleur")).trimmed();
    if (QColor(couleur).isValid())
        regles << QStringLiteral("color: %1;").arg(couleur);
    const QColor fond(config::texte(champ("fond")).trimmed());
    if (fond.isValid())
        regles << QStringLiteral("background-color: %1;").arg(couleur_hexa(fond));

    QString feuille = QStringLiteral("QPushButton { ") + regles.join(QLatin1Char(' '))
                      + QStringLiteral(" }");
    if (fond.isValid()) {
        const bool sombre = fond.lightness() < 128;
        const QColor survol = sombre ? fond.lighter(130) : fond.darker(112);
        const QColor enfonce = sombre ? fond.darker(120) : fond.darker(128);
        feuille += QLatin1Char(' ') + regle_fond("QPushButton:hover", survol) + QLatin1Char(' ')
                   + regle_fond("QPushButton:pressed", enfonce);
    }
    return feuille;
}

std::optional<int> demander_largeur(QWidget *parent, int largeur)
{
    bool ok = false;
    const int choisie = QInputDialog::getInt(
        parent, QStringLiteral("Séparateur transparent"),
        QStringLiteral("Largeur du séparateur, en pixels :"), largeur, 1, LARGEUR_SEPARATEUR_MAX, 1,
        &ok);
    if (!ok)
        return std::nullopt;
    return choisie;
}

} // namespace barres

using namespace barres;

// --- Separateur --------------------------------------------------------------

Separateur::Separateur(int largeur, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Séparateur transparent — clic droit pour changer sa largeur\nou le "
                              "retirer. Il se déplace comme un bouton."));
    setMinimumHeight(HAUTEUR_BOUTON);
    set_largeur(largeur);
}

void Separateur::set_largeur(int largeur)
{
    largeur_ = std::clamp(largeur, 1, LARGEUR_SEPARATEUR_MAX);
    setFixedWidth(largeur_);
}

void Separateur::mousePressEvent(QMouseEvent *event)
{
    // The bar under it must not take the press for its own.
    event->accept();
}

// --- BarreBoutons ------------------------------------------------------------

BarreBoutons::BarreBoutons(const QString &nom, GroupeBarres *groupe, QWidget *parent)
    : QWidget(parent), layout_h(new QHBoxLayout(this)), nom_(nom), groupe_(groupe)
{
    setAcceptDrops(true);
    if (groupe)
        groupe->_rejoindre(this);
}

void BarreBoutons::coller_au_precedent(const QList<QWidget *> &compagnons)
{
    compagnons_.clear();
    for (QWidget *w : compagnons)
        if (w)
            compagnons_ << w;
    recoller();
}

void BarreBoutons::recoller()
{
    int premier = -1;
    int dernier = -1;
    for (const QPointer<QWidget> &w : std::as_const(compagnons_)) {
        const int i = w ? layout_h->indexOf(w.data()) : -1;
        if (i < 0)
            continue;
        premier = premier < 0 ? i : std::min(premier, i);
        dernier = std::max(dernier, i);
    }
    if (premier <= 0)
        return;
    if (!layout_h->itemAt(premier - 1)->spacerItem())
        return;
    QLayoutItem *ressort = layout_h->takeAt(premier - 1);
    layout_h->insertItem(dernier, ressort);
}

void BarreBoutons::ajuster_hauteur()
{
    recoller();
    int voulue = HAUTEUR_BOUTON;
    for (int i = 0; i < layout_h->count(); ++i) {
        QWidget *w = layout_h->itemAt(i)->widget();
        if (!w)
            continue;
        voulue = std::max({voulue, w->sizeHint().height(), w->minimumHeight()});
        // Centred, occupants of any height get equal margins above and below.
        layout_h->setAlignment(w, Qt::AlignVCenter);
    }
    const QMargins marges = layout_h->contentsMargins();
    setMinimumHeight(voulue + marges.top() + marges.bottom());
    layout_h->invalidate();
    updateGeometry();
}

void BarreBoutons::inserer(QWidget *objet, int index)
{
    const int actuel = layout_h->indexOf(objet);
    if (actuel >= 0 && actuel < index)
        --index;
    if (BarreBoutons *ancienne = groupe_ ? groupe_->barre_de(objet) : nullptr)
        ancienne->layout_h->removeWidget(objet);
    else if (objet->parentWidget() && objet->parentWidget()->layout())
        objet->parentWidget()->layout()->removeWidget(objet);
    layout_h->insertWidget(std::clamp(index, 0, layout_h->count()), objet);
    objet->show();
    ajuster_hauteur();
    if (groupe_)
        for (BarreBoutons *barre : groupe_->barres())
            if (barre != this)
                barre->ajuster_hauteur();
}

Visee BarreBoutons::_viser(int x) const
{
    struct Occupant {
        int index;
        QRect g;
        int centre() const { return g.x() + g.width() / 2; }
        int gauche() const { return g.x(); }
        int droite() const { return g.x() + g.width(); }
    };
    QList<Occupant> occupants;
    for (int i = 0; i < layout_h->count(); ++i) {
        QWidget *w = layout_h->itemAt(i)->widget();
        if (w && !w->isHidden())
            occupants.append({i, w->geometry()});
    }
    const int demi = std::max(2, layout_h->spacing() / 2);
    if (occupants.isEmpty())
        return {0, layout_h->contentsMargins().left()};
    if (x < occupants.first().centre())
        return {occupants.first().index, occupants.first().gauche() - demi};
    for (int i = 0; i + 1 < occupants.size(); ++i) {
        const Occupant &a = occupants[i];
        const Occupant &b = occupants[i + 1];
        if (b.centre() <= x)
            continue;
        if (std::abs(x - a.droite()) <= std::abs(b.gauche() - x))
            return {a.index + 1, a.droite() + demi};
        return {b.index, b.gauche() - demi};
    }
    return {occupants.last().index + 1, occupants.last().droite() + demi};
}

void BarreBoutons::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Draws the background that the owner's style sheet gives the bar.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    if (!ligne_)
        return;
    const int marge = layout_h->contentsMargins().top();
    p.setPen(QPen(QColor(QLatin1String(ORANGE)), 3));
    p.drawLine(*ligne_, marge, *ligne_, height() - marge);
}

void BarreBoutons::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ajuster_hauteur();
}

void BarreBoutons::contextMenuEvent(QContextMenuEvent *event)
{
    ouvrir_menu(event->pos());
    event->accept();
}

void BarreBoutons::ouvrir_menu(const QPoint &pos)
{
    const std::unique_ptr<QMenu> menu = menu_pour(pos);
    menu->exec(mapToGlobal(pos));
}

QWidget *BarreBoutons::_enfant_direct(const QPoint &pos) const
{
    QWidget *w = childAt(pos);
    while (w && w->parentWidget() != this)
        w = w->parentWidget();
    return w;
}

std::unique_ptr<QMenu> BarreBoutons::menu_pour(const QPoint &pos)
{
    auto menu = std::make_unique<QMenu>(this);
    QWidget *cible = _enfant_direct(pos);
    GroupeBarres *groupe = groupe_;
    const bool enregistre = groupe && cible && groupe->objet(cible->objectName()) == cible;
    QPointer<QWidget> suivi(cible);
    auto index_de = [this, suivi] { return suivi ? layout_h->indexOf(suivi.data()) : -1; };

    if (auto *separateur = qobject_cast<Separateur *>(cible); separateur && enregistre) {
        QPointer<Separateur> sep(separateur);
        menu->addAction(QStringLiteral("Modifier la largeur du séparateur  (%1 px)…")
                            .arg(separateur->largeur()),
                        this, [this, sep] {
                            if (sep)
                                _changer_largeur(sep);
                        });
        menu->addAction(QStringLiteral("Supprimer ce séparateur"), this, [groupe, sep] {
            if (sep && groupe)
                groupe->supprimer_separateur(sep);
        });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Ajouter un séparateur transparent avant"), this,
                        [this, index_de] { _nouveau_separateur(index_de()); });
        menu->addAction(QStringLiteral("Ajouter un séparateur transparent après"), this,
                        [this, index_de] { _nouveau_separateur(index_de() + 1); });
    } else if (enregistre) {
        auto *bouton = qobject_cast<QAbstractButton *>(cible);
        QPointer<QAbstractButton> b(bouton);
        if (bouton) {
            menu->addAction(QStringLiteral("Apparence du bouton…"), this, [this, groupe, b] {
                if (b && groupe)
                    groupe->modifier_apparence(b, window());
            });
            menu->addAction(QStringLiteral("Renommer le bouton…"), this, [this, groupe, b] {
                if (b && groupe)
                    groupe->renommer(b, window());
            });
            menu->addSeparator();
        }
        menu->addAction(QStringLiteral("Ajouter un séparateur transparent avant ce bouton"), this,
                        [this, index_de] { _nouveau_separateur(index_de()); });
        menu->addAction(QStringLiteral("Ajouter un séparateur transparent après ce bouton"), this,
                        [this, index_de] { _nouveau_separateur(index_de() + 1); });
    } else {
        const int ici = _viser(pos.x()).index;
        menu->addAction(QStringLiteral("Ajouter un séparateur transparent ici"), this,
                        [this, ici] { _nouveau_separateur(ici); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Rétablir la disposition d'origine"), this, [groupe] {
        if (groupe)
            groupe->remettre_a_zero();
    });
    return menu;
}

void BarreBoutons::_nouveau_separateur(int index)
{
    if (!groupe_ || index < 0)
        return;
    const std::optional<int> largeur = demander_largeur(window(), LARGEUR_SEPARATEUR_DEFAUT);
    if (!largeur || !groupe_)
        return;
    inserer(groupe_->creer_separateur(*largeur), index);
    groupe_->enregistrer();
}

void BarreBoutons::_changer_largeur(Separateur *separateur)
{
    QPointer<Separateur> suivi(separateur);
    const std::optional<int> largeur = demander_largeur(window(), separateur->largeur());
    if (!largeur || !suivi)
        return;
    suivi->set_largeur(*largeur);
    if (groupe_)
        groupe_->enregistrer();
}

void BarreBoutons::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasFormat(QLatin1String(MIME_BOUTON))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    ligne_ = _viser(event->position().toPoint().x()).x;
    update();
}

void BarreBoutons::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasFormat(QLatin1String(MIME_BOUTON))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const int x = _viser(event->position().toPoint().x()).x;
    if (ligne_ != x) {
        ligne_ = x;
        update();
    }
}

void BarreBoutons::dragLeaveEvent(QDragLeaveEvent *event)
{
    ligne_.reset();
    update();
    QWidget::dragLeaveEvent(event);
}

void BarreBoutons::dropEvent(QDropEvent *event)
{
    ligne_.reset();
    update();
    const QMimeData *donnees = event->mimeData();
    if (!groupe_ || !donnees->hasFormat(QLatin1String(MIME_BOUTON))) {
        event->ignore();
        return;
    }
    QWidget *objet = groupe_->objet(QString::fromUtf8(donnees->data(QLatin1String(MIME_BOUTON))));
    if (!objet) {
        event->ignore();
        return;
    }
    inserer(objet, _viser(event->position().toPoint().x()).index);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    groupe_->enregistrer();
}
