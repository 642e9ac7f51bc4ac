#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QFile;

/// Ends an error line whose matter was already told to the user; such a line is never shown.
inline const QString DEJA_DIT = QStringLiteral("\u2400");

/// A reader's failure, carrying the French message shown after the file's name.
class ErreurLecture : public std::runtime_error
{
public:
    explicit ErreurLecture(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString &message() const { return message_; }

private:
    QString message_;
};

/// The file could not be opened. `verrouille` is set when another program
/// holds it or access is denied, so the load worker retries on a copy.
class ErreurAcces : public ErreurLecture
{
public:
    ErreurAcces(const QString &message, bool verrouille)
        : ErreurLecture(message), verrouille_(verrouille)
    {
    }
    bool verrouille() const { return verrouille_; }

private:
    bool verrouille_;
};

/// True once the load thread has been asked to stop: the batch is being abandoned.
bool arret_demande();

/// Throws pont::Annulation when the load thread has been asked to stop; page
/// loops call it between pages so that closing the program never waits long.
void verifier_arret();

/// The two-line message of a reader whose component could not be loaded:
/// which component the format needs, then how to get it back.
QString message_composant_manquant(const QString &format, const QString &composant);

/// Causes of a refused picture in the user's words; `format` is its name ("GIF").
/// A library's own text never reaches the user: it goes to journaliser.
QString image_endommagee(const QString &format);
QString image_trop_grande(const QString &format, QSize taille = {});
QString variante_non_prise_en_charge(const QString &format);

/// A picture read in part: the decoder reported damage and filled the rest in grey.
QString image_abimee_placee(const QString &format);
/// Whether an error line (or message) tells of such a picture, placed all the same.
bool est_image_abimee_placee(const QString &ligne);

/// A reader that returns a damaged picture says so here, on the load thread;
/// the load worker takes the messages after each file and names the file
/// with them in the batch's warning.
void signaler_degat(const QString &message);
/// The messages signalled on this thread since the last call, which forgets them.
QStringList prendre_degats();

/// A library's own account of a failure, for whoever reads the debug log
/// (category "velinor.lecture", silent unless enabled).
void journaliser(const QString &texte);

/// Opens `fichier` for reading or throws the matching ErreurAcces.
void ouvrir_en_lecture(QFile &fichier);

/// The whole file's bytes, or throws the matching ErreurAcces.
QByteArray lire_tout(const QString &chemin);

/// Throws ErreurAcces when `chemin` cannot be opened for reading.
void verifier_lisible(const QString &chemin);
