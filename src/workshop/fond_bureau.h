#pragma once

#include <QColor>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

/// The desk behind the sheets: the built-in leather, a plain colour, a
/// gradient or a picture file, as the settings say at each paint. A picture is
/// decoded once per source and composed once per source, mode and size.
class FondBureau
{
public:
    /// The source of the built-in picture: no file path can equal it.
    static const QString INTEGRE;

    /// The picture to paint for the settings now: a file path, INTEGRE, or
    /// none for a colour or a gradient. A missing file gives the built-in one.
    static std::optional<QString> source_image();
    /// Whether the desk stays fixed to the viewport (a picture or a gradient).
    static bool fixe_a_la_vue();
    /// `image` over a `taille` area filled with `fond`, by `mode` ("Remplir",
    /// "Étirer", "Mosaïque"; anything else fills).
    static QPixmap composer(const QPixmap &image, const QString &mode, const QSize &taille,
                            const QColor &fond);

    /// Paints the whole `taille` area, in device coordinates, or only its
    /// part in `zone` when one is given.
    void peindre(QPainter *painter, const QSize &taille, const std::optional<QRegion> &zone = {});
    /// Forgets the decoded picture and the composed background.
    void oublier();

    /// Decodings done by this desk (tests).
    int decodages() const { return decodages_; }
    /// Compositions done by this desk (tests).
    int compositions() const { return compositions_; }

private:
    struct Cle {
        QString source;
        QString mode;
        QSize taille;
        bool operator==(const Cle &) const = default;
    };

    const QPixmap &image_pour(const QString &source);

    std::optional<QString> source_;
    QPixmap image_;
    std::optional<Cle> cle_;
    QPixmap compose_;
    int decodages_ = 0;
    int compositions_ = 0;
};
