#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

class QPainter;

/// Widths in pixels of the screen copies an element may build, ascending.
inline constexpr std::array<int, 6> PALIERS_HD{384, 512, 768, 1024, 1536, 2048};
/// From this on-screen width on (or the original's own, when smaller) the original is drawn.
inline constexpr int PALIER_HD_MAX = PALIERS_HD.back();

/// Red: freshly pasted elements, a sheet being dragged.
inline constexpr const char *COULEUR_COLLE = "#ff3b30";
/// Orange: the insertion line of a sheet drag.
inline constexpr const char *COULEUR_INSERTION = "#ff9500";
/// Purple: outline and handles of a selected element.
inline constexpr const char *COULEUR_CHOISIE = "#730073";

inline constexpr double OMBRE_ETALEMENT = 46.0;
inline constexpr double OMBRE_DECALAGE = 10.0;
inline constexpr int OMBRE_ALPHA = 135;

struct ArretOmbre {
    double position; ///< 0 at the edge, 1 at the outer limit
    double fraction; ///< share of the core's opacity
};
inline constexpr std::array<ArretOmbre, 6> _OMBRE_PROFIL{{
    {0.0, 1.0}, {0.18, 0.82}, {0.38, 0.54}, {0.62, 0.28}, {0.82, 0.11}, {1.0, 0.0}}};

/// Smallest display side, in scene units, a handle drag may leave.
inline constexpr double TAILLE_MIN = 20.0;

/// The process-wide fast-rendering flag, raised during mouse gestures.
/// Interface thread only.
class RenduRapide
{
public:
    static inline bool actif = false;
};

/// Paints the soft shadow of `rect`, before the rectangle itself.
void peindre_ombre_douce(QPainter *painter, const QRectF &rect,
                         double etalement = OMBRE_ETALEMENT, double decalage = OMBRE_DECALAGE,
                         int alpha = OMBRE_ALPHA);

/// The same shadow under an opaque `rect` painted right after it: the part of
/// the core that `rect` will cover is left out, which saves blending it.
void peindre_ombre_sous(QPainter *painter, const QRectF &rect);

/// True when the painter draws onto a printer (PDF file or system printer).
bool sur_imprimante(const QPainter *painter);

/// The screen copy width for an on-screen width: 0 means the original itself.
int palier_hd(int largeur_visee, int largeur_originale);

/// One step of a handle drag: the element's new rectangle in its own
/// coordinates, or nothing when the step would go under TAILLE_MIN.
/// Corner keys keep the original's aspect ratio (when it has one).
std::optional<QRectF> rect_redimensionne(const QRectF &rect, const QString &cle,
                                         const QPointF &pointeur, const QSize &taille_originale);
