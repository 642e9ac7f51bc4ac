#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QHBoxLayout;
class QMenu;
class QPushButton;
class BarreBoutons;
class _Glisseur;

/// Toolbars whose buttons the user moves by hand between the bars of one
/// group, with separators, labels and appearances kept in one record.
namespace barres {

using Json = nlohmann::ordered_json;

inline constexpr const char *ORANGE = "#e8770a";
inline constexpr const char *MIME_BOUTON = "application/x-velinor-bouton";
inline constexpr int LARGEUR_SEPARATEUR_DEFAUT = 40;
inline constexpr int LARGEUR_SEPARATEUR_MAX = 100000;
inline constexpr int HAUTEUR_BOUTON = 36;

/// The drag pointer: an orange arrow on a transparent 26 × 26 pixmap.
QPixmap curseur_orange();
/// The drag image: the widget painted at 75 % opacity.
QPixmap vignette(QWidget *widget);
/// Opens `menu` under `bouton` when it is clicked (released), so that a press
/// can still start a drag. The caller keeps the menu alive.
QMenu *ouvrir_menu_au_clic(QPushButton *bouton, QMenu *menu);
/// The style sheet that dresses a button after an appearance; empty for none.
QString feuille_apparence(const Json &apparence);

/// Where a drop lands: the layout index and the x of the insertion line.
struct Visee {
    int index;
    int x;
    bool operator==(const Visee &) const = default;
};

} // namespace barres

/// A transparent gap of free width that moves like a button.
class Separateur : public QWidget
{
    Q_OBJECT
public:
    explicit Separateur(int largeur, QWidget *parent = nullptr);
    int largeur() const { return largeur_; }
    void set_largeur(int largeur);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    int largeur_ = barres::LARGEUR_SEPARATEUR_DEFAUT;
};

/// The bars between which objects travel, and everything known about the
/// objects: names, labels, two-state buttons, appearances.
class GroupeBarres : public QObject
{
    Q_OBJECT
public:
    using Json = barres::Json;
    using AuChangement = std::function<void(const Json &)>;

    explicit GroupeBarres(QObject *parent = nullptr, AuChangement au_changement = {});
    ~GroupeBarres() override;

    /// Names and registers `objet`, which can then be dragged.
    QWidget *rendre_deplacable(QWidget *objet, const QString &nom);
    template<typename T> T *rendre_deplacable(T *objet, const QString &nom)
    {
        rendre_deplacable(static_cast<QWidget *>(objet), nom);
        return objet;
    }
    /// A button with one label per state (`nom@etat` keys), showing `etat`.
    void declarer_etats(QAbstractButton *bouton,
                        const QList<std::pair<QString, QString>> &libelles, const QString &etat);
    void changer_etat(QAbstractButton *bouton, const QString &etat);

    void figer_disposition_usine();
    /// Applies a saved record; false when it is malformed or out of date.
    bool appliquer(const Json &agencement);
    void enregistrer();
    Json agencement() const;
    void remettre_a_zero();
    void ajuster_barres();

    QList<BarreBoutons *> barres() const;
    QWidget *objet(const QString &nom) const;
    /// The registered names, in registration order.
    QStringList noms() const { return ordre_; }
    /// The bar whose layout holds `objet`, or none.
    BarreBoutons *barre_de(QWidget *objet) const;

    void appliquer_apparence(QWidget *objet);
    Separateur *creer_separateur(int largeur);
    void supprimer_separateur(QWidget *separateur);

    void modifier_apparence(QAbstractButton *bouton, QWidget *parent);
    void renommer(QAbstractButton *bouton, QWidget *parent);

    /// The key under which the current label of `objet` is kept.
    QString cle_libelle(const QWidget *objet) const;
    /// Shows the user's label of the current key, else the factory one.
    void appliquer_libelle(QWidget *objet);
    /// The user's appearance of `nom`, or null.
    Json apparence(const QString &nom) const;
    /// The user's label under `cle`, or empty text.
    QString libelle_utilisateur(const QString &cle) const;

    // For the bars.
    void _rejoindre(BarreBoutons *barre);
    static bool est_separateur(const QString &nom);

private:
    Json enregistrement_barres() const;
    void _detruire_separateurs();
    void _detruire_separateur(QWidget *separateur);
    void _retirer_des_barres(QWidget *objet);
    QString _nom_libre() const;
    bool _placer(const Json &barres_enregistrees);
    /// Puts objects that a stored record does not know at their factory place.
    void _placer_nouveaux(const QStringList &absents);

    QList<QPointer<BarreBoutons>> barres_;
    QStringList ordre_;
    QHash<QString, QPointer<QWidget>> objets_;
    Json apparences_ = Json::object();
    Json libelles_ = Json::object();
    QHash<QString, QString> libelles_usine_;
    QHash<QString, QString> etats_;
    _Glisseur *glisseur_;
    std::optional<Json> usine_;
    AuChangement au_changement_;
};

/// One bar: a horizontal row that accepts dropped objects of its group.
class BarreBoutons : public QWidget
{
    Q_OBJECT
public:
    BarreBoutons(const QString &nom, GroupeBarres *groupe, QWidget *parent = nullptr);

    const QString &nom() const { return nom_; }
    GroupeBarres *groupe() const { return groupe_; }
    /// The layout that the owner fills.
    QHBoxLayout *const layout_h;

    /// Widgets kept against their left neighbour: the stretch never sits before them.
    void coller_au_precedent(const QList<QWidget *> &compagnons);
    void recoller();
    void ajuster_hauteur();
    void inserer(QWidget *objet, int index);
    /// Where a drop at x (bar coordinates) would land.
    barres::Visee _viser(int x) const;
    /// The x of the insertion line while a drag hovers.
    std::optional<int> ligne() const { return ligne_; }
    /// The bar's context menu for a click at `pos` (bar coordinates).
    std::unique_ptr<QMenu> menu_pour(const QPoint &pos);
    void ouvrir_menu(const QPoint &pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *_enfant_direct(const QPoint &pos) const;
    void _nouveau_separateur(int index);
    void _changer_largeur(Separateur *separateur);

    QString nom_;
    QPointer<GroupeBarres> groupe_;
    std::optional<int> ligne_;
    QList<QPointer<QWidget>> compagnons_;
};

namespace barres {
/// The width question; none when cancelled.
std::optional<int> demander_largeur(QWidget *parent, int largeur);
} // namespace barres
