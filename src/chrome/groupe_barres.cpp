#include "barres_boutons.h"

#include "app/config.h"
#include "chrome/boites_bouton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <map>

using namespace barres;

// Turns a press followed by a long enough move into a drag of the object.
class _Glisseur : public QObject
{
public:
    explicit _Glisseur(GroupeBarres *groupe) : QObject(groupe), groupe_(groupe) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *objet = qobject_cast<QWidget *>(watched);
        if (!objet)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *souris = static_cast<QMouseEvent *>(event);
            if (souris->button() == Qt::LeftButton) {
                depart_ = souris->position().toPoint();
                objet_ = objet;
            }
            return false;
        }
        case QEvent::MouseButtonRelease:
            depart_.reset();
            return false;
        case QEvent::MouseMove: {
            auto *souris = static_cast<QMouseEvent *>(event);
            if (!depart_ || objet_ != objet || !(souris->buttons() & Qt::LeftButton))
                return false;
            if ((souris->position().toPoint() - *depart_).manhattanLength()
                < QApplication::startDragDistance())
                return false;
            depart_.reset();
            glisser(objet);
            return true;
        }
        case QEvent::ContextMenu: {
            // A disabled button would swallow the right click: the bar answers it.
            if (objet->isEnabled())
                return false;
            auto *barre = qobject_cast<BarreBoutons *>(objet->parentWidget());
            if (!barre)
                return false;
            auto *menu = static_cast<QContextMenuEvent *>(event);
            barre->ouvrir_menu(objet->mapTo(barre, menu->pos()));
            return true;
        }
        default:
            return false;
        }
    }

private:
    void glisser(QWidget *objet)
    {
        QPointer<QWidget> suivi(objet);
        auto *drag = new QDrag(objet);
        auto *donnees = new QMimeData;
        donnees->setData(QLatin1String(MIME_BOUTON), objet->objectName().toUtf8());
        drag->setMimeData(donnees);
        drag->setPixmap(vignette(objet));
        drag->setHotSpot(QPoint(objet->width() / 2, objet->height() / 2));
        const QPixmap curseur = curseur_orange();
        drag->setDragCursor(curseur, Qt::MoveAction);
        drag->setDragCursor(curseur, Qt::IgnoreAction);
        drag->exec(Qt::MoveAction);
        // The release went to the drag: the button would stay drawn pressed.
        if (auto *bouton = qobject_cast<QAbstractButton *>(suivi.data()))
            bouton->setDown(false);
        if (groupe_)
            groupe_->enregistrer();
    }

    QPointer<GroupeBarres> groupe_;
    std::optional<QPoint> depart_;
    QPointer<QWidget> objet_;
};

GroupeBarres::GroupeBarres(QObject *parent, AuChangement au_changement)
    : QObject(parent), glisseur_(new _Glisseur(this)), au_changement_(std::move(au_changement))
{
}

GroupeBarres::~GroupeBarres() = default;

bool GroupeBarres::est_separateur(const QString &nom)
{
    return nom.startsWith(QLatin1String("sep-"));
}

void GroupeBarres::_rejoindre(BarreBoutons *barre)
{
    barres_ << barre;
}

QList<BarreBoutons *> GroupeBarres::barres() const
{
    QList<BarreBoutons *> liste;
    for (const QPointer<BarreBoutons> &b : barres_)
        if (b)
            liste << b.data();
    return liste;
}

QWidget *GroupeBarres::objet(const QString &nom) const
{
    return objets_.value(nom).data();
}

BarreBoutons *GroupeBarres::barre_de(QWidget *objet) const
{
    for (BarreBoutons *barre : barres())
        if (barre->layout_h->indexOf(objet) >= 0)
            return barre;
    return nullptr;
}

QWidget *GroupeBarres::rendre_deplacable(QWidget *objet, const QString &nom)
{
    objet->setObjectName(nom);
    objet->setCursor(Qt::PointingHandCursor);
    objet->installEventFilter(glisseur_);
    if (auto *bouton = qobject_cast<QPushButton *>(objet)) {
        // Enter in a field of the window must never click a toolbar button.
        bouton->setAutoDefault(false);
        bouton->setDefault(false);
    }
    if (!objets_.contains(nom))
        ordre_ << nom;
    objets_.insert(nom, objet);
    const QVariant texte = objet->property("text");
    if (texte.typeId() == QMetaType::QString && !libelles_usine_.contains(nom))
        libelles_usine_.insert(nom, texte.toString());
    return objet;
}

void GroupeBarres::declarer_etats(QAbstractButton *bouton,
                                  const QList<std::pair<QString, QString>> &libelles,
                                  const QString &etat)
{
    const QString nom = bouton->objectName();
    for (const auto &[cle_etat, libelle] : libelles) {
        const QString cle = nom + QLatin1Char('@') + cle_etat;
        if (!libelles_usine_.contains(cle))
            libelles_usine_.insert(cle, libelle);
    }
    etats_.insert(nom, etat);
    appliquer_libelle(bouton);
}

void GroupeBarres::changer_etat(QAbstractButton *bouton, const QString &etat)
{
    etats_.insert(bouton->objectName(), etat);
    appliquer_libelle(bouton);
}

QString GroupeBarres::cle_libelle(const QWidget *objet) const
{
    const QString nom = objet->objectName();
    const auto etat = etats_.constFind(nom);
    return etat == etats_.cend() ? nom : nom + QLatin1Char('@') + *etat;
}

QString GroupeBarres::libelle_utilisateur(const QString &cle) const
{
    const std::string k = cle.toStdString();
    if (!libelles_.contains(k) || !libelles_.at(k).is_string())
        return {};
    return QString::fromStdString(libelles_.at(k).get<std::string>());
}

barres::Json GroupeBarres::apparence(const QString &nom) const
{
    const std::string k = nom.toStdString();
    return apparences_.contains(k) ? apparences_.at(k) : Json();
}

void GroupeBarres::appliquer_libelle(QWidget *objet)
{
    const QVariant actuel = objet->property("text");
    if (actuel.typeId() != QMetaType::QString)
        return;
    const QString cle = cle_libelle(objet);
    QString libelle = libelle_utilisateur(cle);
    if (libelle.isEmpty()) {
        const auto usine = libelles_usine_.constFind(cle);
        if (usine == libelles_usine_.cend())
            return;
        libelle = *usine;
    }
    if (libelle == actuel.toString())
        return;
    objet->setProperty("text", libelle);
    objet->updateGeometry();
}

void GroupeBarres::appliquer_apparence(QWidget *objet)
{
    if (!objet || est_separateur(objet->objectName()))
        return;
    objet->setStyleSheet(feuille_apparence(apparence(objet->objectName())));
    objet->updateGeometry();
}

QString GroupeBarres::_nom_libre() const
{
    for (int n = 1;; ++n) {
        const QString nom = QStringLiteral("sep-%1").arg(n);
        if (!objets_.contains(nom))
            return nom;
    }
}

Separateur *GroupeBarres::creer_separateur(int largeur)
{
    auto *separateur = new Separateur(largeur);
    rendre_deplacable(separateur, _nom_libre());
    return separateur;
}

void GroupeBarres::_retirer_des_barres(QWidget *objet)
{
    for (BarreBoutons *barre : barres())
        barre->layout_h->removeWidget(objet);
}

void GroupeBarres::_detruire_separateur(QWidget *separateur)
{
    const QString nom = separateur->objectName();
    _retirer_des_barres(separateur);
    ordre_.removeAll(nom);
    objets_.remove(nom);
    separateur->hide();
    separateur->setParent(nullptr);
    separateur->deleteLater();
}

void GroupeBarres::_detruire_separateurs()
{
    const QStringList noms = ordre_;
    for (const QString &nom : noms)
        if (est_separateur(nom)) {
            if (QWidget *w = objet(nom))
                _detruire_separateur(w);
            else {
                ordre_.removeAll(nom);
                objets_.remove(nom);
            }
        }
}

void GroupeBarres::supprimer_separateur(QWidget *separateur)
{
    if (!separateur || !est_separateur(separateur->objectName())
        || objet(separateur->objectName()) != separateur)
        return;
    _detruire_separateur(separateur);
    enregistrer();
}

barres::Json GroupeBarres::enregistrement_barres() const
{
    Json liste = Json::object();
    for (BarreBoutons *barre : barres()) {
        Json paires = Json::array();
        for (int i = 0; i < barre->layout_h->count(); ++i) {
            QWidget *w = barre->layout_h->itemAt(i)->widget();
            if (w && objet(w->objectName()) == w)
                paires.push_back(Json::array({w->objectName().toStdString(), i}));
        }
        liste[barre->nom().toStdString()] = paires;
    }
    return liste;
}

barres::Json GroupeBarres::agencement() const
{
    Json separateurs = Json::object();
    for (const QString &nom : ordre_)
        if (auto *s = qobject_cast<Separateur *>(objet(nom)))
            separateurs[nom.toStdString()] = s->largeur();
    Json record = Json::object();
    record["barres"] = enregistrement_barres();
    record["separateurs"] = separateurs;
    record["libelles"] = libelles_;
    record["apparences"] = apparences_;
    return record;
}

void GroupeBarres::enregistrer()
{
    if (au_changement_)
        au_changement_(agencement());
}

void GroupeBarres::ajuster_barres()
{
    for (BarreBoutons *barre : barres())
        barre->ajuster_hauteur();
}

void GroupeBarres::figer_disposition_usine()
{
    usine_ = agencement();
}

namespace {

// A bar's pairs in ascending position (ties keep their order); false when one is malformed.
bool lire_paires(const barres::Json &paires, QList<std::pair<QString, int>> &sortie)
{
    if (!paires.is_array())
        return false;
    for (const barres::Json &paire : paires) {
        long long position = 0;
        if (!paire.is_array() || paire.size() != 2 || !paire[0].is_string()
            || !config::entier(paire[1], position))
            return false;
        sortie.append({QString::fromStdString(paire[0].get<std::string>()),
                       int(std::clamp<long long>(position, 0, 1 << 20))});
    }
    std::stable_sort(sortie.begin(), sortie.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    return true;
}

} // namespace

bool GroupeBarres::_placer(const Json &barres_enregistrees)
{
    // Entries under a bar this group does not have, or naming an object it no
    // longer has, are not placed; an object listed twice makes the record unreadable.
    std::map<BarreBoutons *, QList<std::pair<QString, int>>> places;
    QSet<QString> listes;
    for (BarreBoutons *barre : barres()) {
        const std::string cle = barre->nom().toStdString();
        if (!barres_enregistrees.contains(cle))
            continue;
        QList<std::pair<QString, int>> paires;
        if (!lire_paires(barres_enregistrees.at(cle), paires))
            return false;
        for (const auto &paire : paires) {
            if (listes.contains(paire.first))
                return false;
            listes.insert(paire.first);
            if (objet(paire.first))
                places[barre].append(paire);
        }
    }
    // An object added since the record was written takes its factory place: what
    // the user arranged stays. Without a factory record, the owner's order stays.
    QStringList absents;
    bool connu = false;
    for (const QString &nom : std::as_const(ordre_)) {
        if (listes.contains(nom))
            connu = true;
        else if (!est_separateur(nom))
            absents << nom;
    }
    if (!connu || (!absents.isEmpty() && !usine_))
        return false;

    for (const QString &nom : std::as_const(ordre_))
        _retirer_des_barres(objet(nom));
    for (BarreBoutons *barre : barres())
        for (const auto &[nom, position] : places[barre]) {
            QWidget *w = objet(nom);
            barre->layout_h->insertWidget(std::min(position, barre->layout_h->count()), w);
            w->show();
        }
    // A stored separator placed in no bar has nowhere to be.
    for (const QString &nom : QStringList(ordre_))
        if (est_separateur(nom) && !listes.contains(nom))
            if (QWidget *w = objet(nom))
                _detruire_separateur(w);
    _placer_nouveaux(absents);
    ajuster_barres();
    return true;
}

void GroupeBarres::_placer_nouveaux(const QStringList &absents)
{
    if (absents.isEmpty() || !usine_ || !usine_->contains("barres"))
        return;
    // In factory order, so that two new neighbours find each other.
    for (BarreBoutons *barre_usine : barres()) {
        QList<std::pair<QString, int>> paires;
        const std::string cle = barre_usine->nom().toStdString();
        if (!usine_->at("barres").contains(cle) || !lire_paires(usine_->at("barres").at(cle), paires))
            continue;
        for (int k = 0; k < paires.size(); ++k) {
            QWidget *w = objet(paires[k].first);
            if (!absents.contains(paires[k].first) || !w)
                continue;
            // Beside its factory neighbour wherever the user put it: the one touching
            // it first (nothing unregistered, a stretch, between them), then the nearest.
            BarreBoutons *barre = nullptr;
            int index = 0;
            auto a_cote = [&](int j, int decalage) {
                QWidget *voisin = objet(paires[j].first);
                BarreBoutons *sienne = voisin ? barre_de(voisin) : nullptr;
                if (!sienne)
                    return false;
                barre = sienne;
                index = sienne->layout_h->indexOf(voisin) + decalage;
                return true;
            };
            const int position = paires[k].second;
            bool trouve = (k > 0 && paires[k - 1].second == position - 1 && a_cote(k - 1, 1))
                || (k + 1 < paires.size() && paires[k + 1].second == position + 1 && a_cote(k + 1, 0));
            for (int j = k - 1; j >= 0 && !trouve; --j)
                trouve = a_cote(j, 1);
            for (int j = k + 1; j < paires.size() && !trouve; ++j)
                trouve = a_cote(j, 0);
            if (!trouve) {
                barre = barre_usine;
                index = std::min(position, int(barre->layout_h->count()));
            }
            barre->layout_h->insertWidget(index, w);
            w->show();
        }
    }
}

bool GroupeBarres::appliquer(const Json &record)
{
    if (!record.is_object() || !record.contains("barres") || !record.at("barres").is_object())
        return false;

    _detruire_separateurs();
    if (record.contains("separateurs") && record.at("separateurs").is_object())
        for (const auto &[nom, largeur] : record.at("separateurs").items()) {
            const QString n = QString::fromStdString(nom);
            if (!est_separateur(n) || objets_.contains(n))
                continue;
            long long l = LARGEUR_SEPARATEUR_DEFAUT;
            if (!config::entier(largeur, l))
                l = LARGEUR_SEPARATEUR_DEFAUT;
            auto *separateur = new Separateur(int(std::clamp<long long>(l, 1, LARGEUR_SEPARATEUR_MAX)));
            rendre_deplacable(separateur, n);
        }

    apparences_ = Json::object();
    if (record.contains("apparences") && record.at("apparences").is_object())
        for (const auto &[nom, valeur] : record.at("apparences").items())
            if (objet(QString::fromStdString(nom)) && valeur.is_object())
                apparences_[nom] = valeur;
    libelles_ = Json::object();
    if (record.contains("libelles") && record.at("libelles").is_object())
        for (const auto &[cle, valeur] : record.at("libelles").items()) {
            const QString nom = QString::fromStdString(cle).section(QLatin1Char('@'), 0, 0);
            if (objet(nom) && valeur.is_string())
                libelles_[cle] = valeur;
        }

    for (const QString &nom : std::as_const(ordre_))
        if (!est_separateur(nom)) {
            appliquer_libelle(objet(nom));
            appliquer_apparence(objet(nom));
        }
    ajuster_barres();

    if (!_placer(record.at("barres"))) {
        // Out of date: the owner's order stays, with the labels and looks just applied.
        _detruire_separateurs();
        return false;
    }
    return true;
}

void GroupeBarres::remettre_a_zero()
{
    if (!usine_)
        return;
    Json record = *usine_;
    record["libelles"] = libelles_;
    record["apparences"] = apparences_;
    if (appliquer(record))
        enregistrer();
}

void GroupeBarres::renommer(QAbstractButton *bouton, QWidget *parent)
{
    BoiteRenommage boite(bouton->text(), parent);
    QPointer<QAbstractButton> suivi(bouton);
    if (boite.exec() != QDialog::Accepted || !suivi)
        return;
    const QString libelle = boite.libelle();
    const std::string cle = cle_libelle(bouton).toStdString();
    if (libelle.isEmpty())
        libelles_.erase(cle);
    else
        libelles_[cle] = libelle.toStdString();
    appliquer_libelle(bouton);
    ajuster_barres();
    enregistrer();
}

void GroupeBarres::modifier_apparence(QAbstractButton *bouton, QWidget *parent)
{
    BoiteApparence boite(bouton->text(), apparence(bouton->objectName()), parent);
    QPointer<QAbstractButton> suivi(bouton);
    if (boite.exec() != QDialog::Accepted || !suivi)
        return;
    const std::optional<Json> resultat = boite.resultat();
    const std::string nom = bouton->objectName().toStdString();
    if (resultat)
        apparences_[nom] = *resultat;
    else
        apparences_.erase(nom);
    appliquer_apparence(bouton);
    ajuster_barres();
    enregistrer();
}
