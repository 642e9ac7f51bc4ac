/*
 * Paints the desk behind the sheets from the configuration: a plain colour, a gradient, a chosen
 * image file, or the built-in image when no valid file applies. An image is decoded once per
 * source and composed once per source, mode and size. peindre draws from that composition and
 * recomposes only when one of the three changes. oublier drops both caches, and decodages_ and
 * compositions_ count the work done.
 */
#include "fond_bureau.h"

#include "app/config.h"
#include "app/theme.h"
#include "workshop/background01.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>

namespace {

/// The colour of `cle`, or none when it is absent or not a colour.
std::optional<QColor> couleur(const char *cle)
{
    // The text is trimmed first; a name that is not a colour gives none, so callers fall back.
    const QColor valeur(config::texte(config::lire(cle)).trimmed());
    if (!valeur.isValid())
        return std::nullopt;
    return valeur;
}

QColor couleur_fond()
{
    return couleur("scene_bg").value_or(QColor(QLatin1String(theme::SCENE_BG)));
}

QLinearGradient degrade(const QSize &taille)
{
    const QColor premiere = couleur("scene_bg_deg1").value_or(couleur_fond());
    // The second colour falls back from scene_bg_deg2 to scene_bg2, then to the configured
    // default.
    const QColor seconde = couleur("scene_bg_deg2").value_or(
        couleur("scene_bg2").value_or(QColor(QLatin1String(config::SCENE_BG2))));
    const QString sens = config::texte(config::lire("scene_bg_sens")).trimmed();
    // Any value starting with h or H is horizontal; anything else, empty included, is vertical.
    const bool horizontal = sens.startsWith(QLatin1Char('h'), Qt::CaseInsensitive);
    // The gradient spans the full width when horizontal, the full height otherwise.
    QLinearGradient d(0, 0, horizontal ? taille.width() : 0, horizontal ? 0 : taille.height());
    d.setColorAt(0, premiere);
    d.setColorAt(1, seconde);
    return d;
}

} // namespace

// A leading null character, which no file path holds, so this value never equals a real path.
const QString FondBureau::INTEGRE = QString(QChar(0)) + QStringLiteral("integre");

std::optional<QString> FondBureau::source_image()
{
    const QString genre = config::get_source_fond();
    // Colour and gradient backgrounds use no image.
    if (genre == QLatin1String(config::FOND_COULEUR) || genre == QLatin1String(config::FOND_DEGRADE))
        return std::nullopt;
    if (genre == QLatin1String(config::FOND_FICHIER)) {
        const QString chemin = config::texte(config::lire("scene_bg_image")).trimmed();
        // A missing path, or one that is not a file, falls back to the built-in image, as does any
        // other kind of background.
        if (!chemin.isEmpty() && QFileInfo(chemin).isFile())
            return chemin;
    }
    return INTEGRE;
}

bool FondBureau::fixe_a_la_vue()
{
    // Image and gradient backgrounds stay fixed to the viewport; a plain colour does not.
    return source_image() || config::get_source_fond() == QLatin1String(config::FOND_DEGRADE);
}

QPixmap FondBureau::composer(const QPixmap &image, const QString &mode, const QSize &taille,
                             const QColor &fond)
{
    QPixmap resultat(taille);
    resultat.fill(fond);
    // A null image or an empty size gives the plain fill colour.
    if (image.isNull() || taille.isEmpty())
        return resultat;
    QPainter peintre(&resultat);
    if (mode == QStringLiteral("Étirer")) {
        peintre.setRenderHint(QPainter::SmoothPixmapTransform);
        peintre.drawPixmap(QRect(QPoint(0, 0), taille), image);
    } else if (mode == QStringLiteral("Mosaïque")) {
        peintre.fillRect(QRect(QPoint(0, 0), taille), QBrush(image));
    } else {
        // Any mode other than stretch or tile covers: the image is scaled to fill while keeping
        // its aspect, then centred and cropped.
        const QPixmap couvrant =
            image.scaled(taille, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // A 1000 × 500 image on 800 × 600 scales to 1200 × 600 and is drawn at x = −200.
        peintre.drawPixmap((taille.width() - couvrant.width()) / 2,
                           (taille.height() - couvrant.height()) / 2, couvrant);
    }
    return resultat;
}

const QPixmap &FondBureau::image_pour(const QString &source)
{
    // Decoding happens only when the source changes, and a change drops the old composition.
    if (source_ != source) {
        source_ = source;
        // If the file cannot be read the pixmap is null, and peindre falls back to the colour or
        // gradient.
        image_ = source == INTEGRE ? background01::image_fond() : QPixmap(source);
        ++decodages_;
        cle_.reset();
        compose_ = QPixmap();
    }
    return image_;
}

void FondBureau::peindre(QPainter *painter, const QSize &taille, const std::optional<QRegion> &zone)
{
    // Rectangle by rectangle rather than through a clip region: a fill through
    // a region goes row by row and Qt hands its rows over to a pool of threads,
    // whose waking costs more than the copy.
    const QRegion morceaux = zone ? *zone & QRect(QPoint(0, 0), taille) : QRegion(QRect(QPoint(0, 0), taille));
    if (const std::optional<QString> source = source_image()) {
        if (!image_pour(*source).isNull()) {
            const Cle cle{*source, config::texte(config::lire("scene_bg_mode")).trimmed(), taille};
            // Source, mode and size make up the key, so resizing the view recomposes.
            if (!cle_ || *cle_ != cle || compose_.isNull()) {
                compose_ = composer(image_, cle.mode, taille, couleur_fond());
                cle_ = cle;
                ++compositions_;
            }
            // Each rectangle copies the matching area of the composed image.
            for (const QRect &morceau : morceaux)
                painter->drawPixmap(morceau.topLeft(), compose_, morceau);
            return;
        }
    }
    // Also reached when the image came out null.
    const QBrush pinceau = config::get_source_fond() == QLatin1String(config::FOND_DEGRADE)
                               ? QBrush(degrade(taille))
                               : QBrush(couleur_fond());
    for (const QRect &morceau : morceaux)
        painter->fillRect(morceau, pinceau);
}

void FondBureau::oublier()
{
    source_.reset();
    image_ = QPixmap();
    cle_.reset();
    compose_ = QPixmap();
}
