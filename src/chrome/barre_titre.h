#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

/// The program's own window frame: a rounded panel with a thin border, a
/// transparent ring in which a shadow is painted and by which the window is
/// resized, and a title bar with its three buttons.
namespace barre_titre {

inline constexpr int BORD = 5;
inline constexpr int HAUTEUR = 34;
inline constexpr const char *ROUGE_FERMER = "#c42b1c";
inline constexpr const char *LISERE = "#8a8a96";
inline constexpr int RAYON = 10;
inline constexpr int OMBRE_PORTEE = 14;
inline constexpr int OMBRE_CHUTE = 3;
inline constexpr int OMBRE_NOIR = 30;
inline constexpr int MARGE_CADRE = OMBRE_PORTEE + OMBRE_CHUTE;

/// Edges under the pointer, as bits.
enum Bord { GAUCHE = 1, DROITE = 2, HAUT = 4, BAS = 8 };

class BarreTitre;
class Redimensionneur;
class MasqueArrondi;
class Ombre;
class PoigneeTaille;

/// What a framed window keeps of its frame, for the frame's own operations
/// and for the windows that lay things over the content.
class PiecesCadre : public QObject
{
    Q_OBJECT
public:
    explicit PiecesCadre(QWidget *fenetre);

    QPointer<BarreTitre> _barre_titre;
    Redimensionneur *_redimensionneur = nullptr;
    QPointer<QWidget> _cadre;
    QPointer<QWidget> _contenu;
    MasqueArrondi *_masque = nullptr;
    /// Ring width; none for a window given only a title bar.
    std::optional<int> _marge_cadre;
    QPointer<Ombre> _ombre;
    QPointer<PoigneeTaille> _poignee;
    /// The layout whose margins form the ring (or the grab band).
    QPointer<QLayout> _racine;
};

/// The frame parts of a window, or none when it has no title bar of ours.
PiecesCadre *pieces(const QWidget *fenetre);
/// The content widget of a framed window, else none.
QWidget *contenu(const QWidget *fenetre);

/// Full frame; false (nothing changed) when the content layout is not a vertical box.
bool poser_cadre(QWidget *fenetre, bool reduire = true, bool agrandir = true,
                 const std::optional<QString> &fond = std::nullopt, int rayon = RAYON,
                 int marge = MARGE_CADRE, bool ombre = true);
/// The title-bar half alone, inserted at the top of `gabarit` (default: the content layout).
bool poser(QWidget *fenetre, bool reduire = true, bool agrandir = true,
           QVBoxLayout *gabarit = nullptr, int arrondi = 0);
/// Adds the bottom-right resize grip to a window framed by poser_cadre.
PoigneeTaille *poser_poignee(QWidget *fenetre);
/// Every top-level window with our title bar takes the title-bar colour again.
void recolorer_tout();

/// Pixel-exact rounded rectangle: two rectangles and four corner ellipses.
QRegion region_arrondie(const QRect &rect, double rayon);
/// a + (b − a) × p per channel, truncated, as #rrggbb.
QString _melange(const QString &a, const QString &b, double p);
/// Edges under (x, y) in a window of `taille`, band width `bande`.
int _sens(const QPoint &point, int bande, const QSize &taille, bool largeur_fixe,
          bool hauteur_fixe);
Qt::CursorShape _curseur(int sens);
/// Geometry after dragging edges `sens` by `delta` from `depart`.
QRect _suivre(int sens, const QPoint &delta, const QRect &depart, const QSize &minimum);
/// The least size an edge drag leaves a window.
QSize taille_minimale(const QWidget *fenetre);

class BarreTitre : public QWidget
{
    Q_OBJECT
public:
    BarreTitre(QWidget *fenetre, bool reduire = true, bool agrandir = true, int arrondi = 0);

    QWidget *const fenetre;

    void recolorer();
    void basculer();
    void _marges();

    QString fond() const { return fond_; }
    QString encre() const { return encre_; }
    QLabel *titre() const { return titre_; }
    QPushButton *btn_agrandir() const { return _btn_agrandir; }
    QList<QPushButton *> boutons() const;

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Bouton {
        QPushButton *bouton;
        bool fermer;
    };
    QPushButton *ajouter_bouton(const QString &glyphe, const QString &nom, bool fermer);
    void _habiller(const Bouton &bouton, bool dernier);
    void peindre_fond();
    void suivre_icone();

    std::optional<QPoint> depart_;
    int _arrondi;
    QString fond_;
    QString encre_;
    QLabel *icone_ = nullptr;
    QLabel *titre_ = nullptr;
    QList<Bouton> _boutons;
    QPushButton *_btn_agrandir = nullptr;
};

/// Resizes a window by the band along its edges (the ring left free by the layout).
/// A main window's ring belongs to its central widget, which then gets the
/// hover moves: a widget without mouse tracking keeps them from its parents.
class Redimensionneur : public QObject
{
    Q_OBJECT
public:
    Redimensionneur(QWidget *fenetre, int bande);

    int bande() const { return bande_; }

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    QWidget *fenetre_;
    /// The widget that owns the ring: the window, or a main window's central widget.
    QWidget *surface_;
    int bande_;
    int sens_ = 0;
    QPoint depart_;
    QRect geometrie_;
};

/// Bottom-right grip of the content, resizing the window by itself.
class PoigneeTaille : public QWidget
{
    Q_OBJECT
public:
    static constexpr int COTE = 16;
    static constexpr int MARGE = 3;

    PoigneeTaille(QWidget *fenetre, QWidget *contenu);

    void placer();

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *fenetre_;
    std::optional<QPoint> depart_;
    QRect geometrie_;
};

/// Keeps the content clipped to the frame's inner curve; recomputed on size changes only.
class MasqueArrondi : public QObject
{
    Q_OBJECT
public:
    MasqueArrondi(QWidget *contenu, int rayon);

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    void masquer();

    QWidget *contenu_;
    int rayon_;
    QSize taille_;
};

/// The frame's drop shadow, painted as nested translucent rounded rectangles in the ring.
class Ombre : public QWidget
{
    Q_OBJECT
public:
    Ombre(QWidget *hote, QWidget *cadre, int rayon);

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// The ring around the frame, computed again only when a geometry changes.
    const QRegion &anneau(const QRect &cadre);

    QPointer<QWidget> cadre_;
    int rayon_;
    QRect cadre_vu_;
    QSize taille_vue_;
    QRegion anneau_;
};

} // namespace barre_titre
