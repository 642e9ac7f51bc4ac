#pragma once

#include "import/inconnus.h"
#include "import/workers.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <utility>

class QLabel;
class QPushButton;

/// Files nobody could read: two free attempts (the image library by content,
/// LibreOffice for what looks like a document), then a flag that makes the
/// home window show, once per batch, the dialog that sends the user through
/// the virtual printer.
namespace format_inconnu {

extern const QString TEXTE_BASE;
extern const QString TEXTE_SANS_IMPRIMANTE;

inline constexpr const char *BORDEAUX = "#800020";
inline constexpr const char *BORDEAUX_HOV = "#9c0028";
inline constexpr const char *BORDEAUX_PRS = "#5e0018";
inline constexpr const char *BLEU = "#1f3a6e";
inline constexpr const char *BLEU_HOV = "#2a4c8c";
inline constexpr const char *BLEU_PRS = "#16294e";

inline constexpr int LARGEUR = 560;
inline constexpr int MARGES = 56;

/// The image library by content, then LibreOffice when it is already known
/// and the file looks like a document; otherwise notes the file in `inconnus` and
/// throws ErreurLecture(DEJA_DIT).
Resultat _load_inconnu(const QString &chemin, Inconnus *inconnus);

/// How much of an unknown file's head is enough to tell an image by its content.
inline constexpr qint64 TETE = 16384;
/// Its head is a picture of a format the image reader accepts.
bool image_par_sa_tete(const QString &chemin);

/// Whether the printer "Velinor" exists; false on any failure. Never throws.
bool imprimante_installee();

/// What the dialog asks of the printer module; tests may stand in for it.
struct Imprimante {
    std::function<bool()> installee;
    /// Runs the whole installation: success, and the message to show.
    std::function<std::pair<bool, QString>()> installer;
};
Imprimante &imprimante();

/// Names shown at most; beyond, the last line counts the others.
inline constexpr int NOMS_MONTRES = 6;

/// The lines that name the files the dialog is about: a heading, then one file name a
/// line ("… et 7 autres" past `NOMS_MONTRES`), control characters shown as "?".
QStringList lignes_des_fichiers(const QStringList &chemins);

/// The modal dialog of an unknown format, naming the files it is about.
class FormatInconnuDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FormatInconnuDialog(const QStringList &fichiers = {}, QWidget *parent = nullptr);

    void rafraichir();

private:
    void installer();

    QLabel *fichiers_ = nullptr;
    QLabel *message_ = nullptr;
    QPushButton *installer_ = nullptr;
    QPushButton *retour_ = nullptr;
};

} // namespace format_inconnu
