#pragma once

#include "import/origines.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class ResizablePixmapItem;

namespace infos {

/// Slack in millimetres on each side when a pixel size is matched to a paper format.
inline constexpr double TOLERANCE_MM = 4.0;

struct FormatMm {
    QString nom;
    double largeur; ///< portrait width, millimetres
    double hauteur;
};

/// A3, A4, A5, A6, B4, B5, Letter, Legal: the order they are tried in.
const QList<FormatMm> &FORMATS_MM();

/// The paper format of an image of that pixel size at `ppp` dots per inch:
/// "A4 (portrait)", "Letter (paysage)", else "339 × 254 mm"; "—" when a value is 0.
QString format_papier(int largeur_px, int hauteur_px, int ppp);

/// A file size in decimal units: "999 octets", "1,5 Mo".
QString poids_lisible(qint64 octets);

/// Opens the file's folder (with the file selected where the system can);
/// false when nothing could be opened.
bool montrer_dans_explorateur(const QString &chemin);

/// What the information window shows about one element.
struct Fiche {
    QString nom;
    QString taille_image;
    bool image_grisee = false;
    QString format;
    /// Pixels per inch at the element's present size on its sheet: "300 ppp".
    QString resolution;
    /// The colour profile's description ("Adobe RGB (1998)"), "sRGB" when none.
    QString profil;
    QString poids;
    QString emplacement;
    /// The record has a path whose folder exists.
    bool dossier_ouvrable = false;
};

/// Reads the record and one file size on disk; no image is decoded or scaled.
Fiche fiche(const std::optional<Origine> &origine, const QSize &image, int ppp);

} // namespace infos

/// The identity card of an element: file, page, pixel size, paper format,
/// size on disk and folder, with a button that opens the folder.
class InfosDialog : public QDialog
{
    Q_OBJECT
public:
    /// `ppp`: the resolution used to turn pixels into millimetres.
    InfosDialog(const ResizablePixmapItem *item, int ppp, QWidget *parent = nullptr);

    const infos::Fiche &contenu() const { return fiche_; }

private:
    void aller_au_dossier();
    QLabel *valeur(const QString &texte, const QString &nom, bool grisee, bool selectionnable);

    infos::Fiche fiche_;
    QString chemin_;
};
