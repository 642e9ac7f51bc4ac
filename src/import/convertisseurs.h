#pragma once

#include "import/pont.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>

class QLockFile;
class QTemporaryDir;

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

/// The script line GIMP of major `version` runs for `entree` and `sortie`.
QString script_gimp(const QString &entree, const QString &sortie, int version = 2);
/// GIMP's whole argument list for that script.
QStringList arguments_gimp(const QString &entree, const QString &sortie, int version);
/// ImageMagick's argument list: the composite of every visible layer over white.
QStringList arguments_imagemagick(const QString &entree, const QString &sortie);
/// GIMP's major version: from the program's name (or its link's target), else
/// asked once with --version; 2 when nothing tells.
int version_gimp(const QString &chemin_gimp);
int version_gimp_du_nom(const QString &chemin);
int version_gimp_du_texte(const QByteArray &texte);

/// A program of Windows' own folder that only shares a converter's name
/// (its convert.exe is a disk tool, not ImageMagick).
bool outil_du_systeme(const QString &cle, const QString &chemin, const QString &dossier_windows);

/// The folder holding LibreOffice profiles of our own, in the user's cache
/// (a conversion never depends on an instance the user has open).
QString dossier_des_profils();
/// The profile of rank `rang` in that folder.
QString profil_libreoffice(int rang = 0);
/// Makes `dossier` and its parent, ours alone (mode 0700, owned by the user,
/// not a link); false when that cannot be had.
bool dossier_prive(const QString &dossier);

/// A LibreOffice profile held for one conversion: no other conversion, in
/// this process or another, uses it meanwhile.
class Profil
{
public:
    Profil(std::unique_ptr<QLockFile> verrou, QString chemin, std::unique_ptr<QTemporaryDir> jetable);
    ~Profil();
    Profil(Profil &&) noexcept;
    const QString &chemin() const { return chemin_; }

private:
    std::unique_ptr<QLockFile> verrou_;
    QString chemin_;
    std::unique_ptr<QTemporaryDir> jetable_;
};

/// The first free profile; waits for one while all are busy, at most
/// `delai_ms`. Throws pont::Annulation when stopped, ErreurLecture at the time-out.
Profil prendre_un_profil(int delai_ms);

using pont::au_premier_plan;

} // namespace convertisseurs
