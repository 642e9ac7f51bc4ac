#pragma once

#include "import/pont.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

/// The outside programs Velinor can drive, where they are, and how each one
/// converts a file. Paths found or given are remembered in the settings; a
/// program the user declined to locate is never asked about again.
namespace convertisseurs {

struct Convertisseur {
    QString cle;
    QString nom;        ///< display name in questions and dialog titles
    QString quoi;       ///< what it is used for, ends the question's second paragraph
    QStringList formats; ///< extensions it opens for Velinor
    QStringList exes;   ///< names looked up on the executable search path
    QStringList dossiers; ///< usual installation paths, wildcards allowed
    QString filtre;     ///< file-dialog filter used to locate it (Windows)
};

const QList<Convertisseur> &CONVERTISSEURS();
/// The record of `cle`, or nullptr.
const Convertisseur *fiche(const QString &cle);

/// Per-extension orders that override every other.
const QList<std::pair<QString, QStringList>> &PREFERENCES();
const QStringList &PREFERENCE_OFFICE();

inline constexpr const char *CLE_CHEMINS = "convertisseurs";
inline constexpr const char *CLE_REFUS = "convertisseurs_refuses";
/// Older settings keys of the paths of `word` and `libreoffice`.
inline const std::pair<const char *, const char *> ANCIENNES_CLES[] = {
    {"word", "msoffice_word"}, {"libreoffice", "libreoffice_soffice"}};

/// Time-outs of the recipes, in milliseconds.
inline constexpr int DELAI_LIBREOFFICE = 120000;
inline constexpr int DELAI_IMAGEMAGICK = 60000;
inline constexpr int DELAI_GIMP = 180000;

QString chemin_retenu(const QString &cle);
void retenir(const QString &cle, const QString &chemin);
bool refuse(const QString &cle);
void noter_refus(const QString &cle);

/// Automatic search: the search path, then the usual folders. Never asks.
QString chercher(const QString &cle);
/// The first regular file among `motifs` (wildcards expanded, matches sorted
/// as text in descending order so the highest version comes first).
QString _premier_selon_motifs(const QStringList &motifs);
/// The remembered path, else the automatic search's result, remembered.
QString trouver(const QString &cle);

QStringList convertisseurs_pour(const QString &ext);

/// The one-time question, then a file dialog; "" when refused, cancelled or
/// when nobody can answer.
QString demander(const QString &cle, const QString &ext, QPointer<QWidget> parent = nullptr);

/// Last resort: the user designates any program of the table for `ext`.
/// (key, path), or two empty texts.
std::pair<QString, QString> designer_a_la_main(const QString &ext, QPointer<QWidget> parent = nullptr);

/// Which converter an executable is, by its file name; "" when none.
QString identifier(const QString &chemin, const QString &ext = {});

/// LibreOffice: `fichier` to PDF in `dossier_sortie`; the PDF's path. Throws ErreurLecture.
/// `options` go before the conversion's own (an import filter, for example).
QString convertir_en_pdf(const QString &chemin_soffice, const QString &fichier, const QString &dossier_sortie,
                         const QStringList &options = {});
/// ImageMagick: the XCF's composite image as a temporary PNG; its path. Throws ErreurLecture.
QString xcf_via_imagemagick(const QString &chemin_magick, const QString &fichier);
/// GIMP in batch mode: the flattened XCF as a temporary PNG; its path. Throws ErreurLecture.
QString xcf_via_gimp(const QString &chemin_gimp, const QString &fichier);

/// The script line GIMP runs for `entree` and `sortie`.
QString script_gimp(const QString &entree, const QString &sortie);

/// The folder LibreOffice keeps its own profile in, so that a conversion
/// never depends on an instance the user has open.
QString profil_libreoffice(int rang = 0);

using pont::au_premier_plan;

} // namespace convertisseurs
