/*
 * Runs a reader over each chosen path on the load thread and gathers pages and error lines for one
 * finished signal. A file that fails with a lock is read again from a temporary copy but reported
 * under the user's path; each read is bracketed by a digest and the collection of damage. Copies
 * are deleted and the accumulators emptied once the batch is emitted.
 */
#include "workers.h"

#include "import/erreurs.h"
#include "import/origines.h"
#include "import/prelecture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <optional>

namespace {

// Recognises lock failures by their English wording, case ignored, for errors that carry no lock
// flag.
bool message_de_verrou(const QString &message)
{
    return message.contains(QLatin1String("locked"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("being used"), Qt::CaseInsensitive);
}

} // namespace

// The default copier is copie_temporaire; an empty one set through set_copieur makes every locked
// file fail with the copy message.
LoadWorker::LoadWorker(Loader loader, QStringList chemins, QObject *parent)
    : QObject(parent), loader_(std::move(loader)), chemins_(std::move(chemins)),
      copieur_(&LoadWorker::copie_temporaire)
{
}

void LoadWorker::set_copieur(Copieur copieur)
{
    copieur_ = std::move(copieur);
}

QString LoadWorker::ligne_erreur(const QString &chemin, const QString &message)
{
    return QFileInfo(chemin).fileName() + QStringLiteral(" \u2014 ") + message;
}

QString LoadWorker::copie_temporaire(const QString &chemin)
{
    QFile source(chemin);
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QTemporaryFile copie(QDir(QDir::tempPath()).filePath(QStringLiteral("velinor_ro_XXXXXX")
                                                          + origines::extension(chemin)));
    // Kept after closing; run deletes it once the whole batch is read.
    copie.setAutoRemove(false);
    if (!copie.open())
        return QString();
    const QString chemin_copie = copie.fileName();
    char tampon[1 << 16];
    bool ok = true;
    // read returns 0 at end of file and −1 on error; an error or a short write ends the loop with
    // ok false.
    for (qint64 n; ok && (n = source.read(tampon, sizeof tampon)) != 0;)
        ok = n > 0 && copie.write(tampon, n) == n;
    const QFileInfo info(chemin);
    ok = ok && copie.flush();
    if (ok) {
        copie.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        copie.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
    }
    copie.close();
    if (!ok) {
        QFile::remove(chemin_copie);
        return QString();
    }
    return chemin_copie;
}

void LoadWorker::run()
{
    // The next photos are read on the other cores while this thread works in order.
    prelecture::Avance avance(chemins_);
    for (int rang = 0; rang < chemins_.size(); ++rang) {
        // Checked before each file: a stop takes effect between files, and the pages read so far
        // are still emitted.
        if (QThread::currentThread()->isInterruptionRequested())
            break;
        avance.arriver(rang);
        charger_un(chemins_[rang]);
    }
    for (const QString &copie : std::as_const(copies_))
        QFile::remove(copie);
    copies_.clear();
    emit finished(pages_, erreurs_);
    pages_.clear();
    erreurs_.clear();
}

void LoadWorker::charger_un(const QString &chemin)
{
    bool verrouille = false;
    try {
        lire(chemin, chemin);
        return;
    } catch (const ErreurAcces &e) {
        // The exception's own lock flag or its wording makes it a lock; anything else is reported
        // at once.
        if (!e.verrouille() && !message_de_verrou(e.message())) {
            erreurs_ << ligne_erreur(chemin, e.message());
            return;
        }
        verrouille = true;
    } catch (const ErreurLecture &e) {
        if (!message_de_verrou(e.message())) {
            erreurs_ << ligne_erreur(chemin, e.message());
            return;
        }
        verrouille = true;
    } catch (const std::bad_alloc &) {
        erreurs_ << ligne_erreur(chemin, QStringLiteral("mémoire insuffisante pour ouvrir ce fichier"));
        return;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        if (!message_de_verrou(message)) {
            erreurs_ << ligne_erreur(chemin, message);
            return;
        }
        verrouille = true;
    }
    // Reached only after a lock: every other branch has returned.
    Q_ASSERT(verrouille);
    const QString copie = copieur_ ? copieur_(chemin) : QString();
    if (copie.isEmpty()) {
        erreurs_ << ligne_erreur(chemin, QStringLiteral("fichier verrouillé, copie impossible"));
        return;
    }
    // Recorded before reading, so the copy is deleted even when this read fails.
    copies_ << copie;
    try {
        // No third attempt follows: a failure on the copy is reported under the user's path.
        lire(copie, chemin);
    } catch (const ErreurLecture &e) {
        erreurs_ << ligne_erreur(chemin, e.message());
    } catch (const std::bad_alloc &) {
        erreurs_ << ligne_erreur(chemin, QStringLiteral("mémoire insuffisante pour ouvrir ce fichier"));
    } catch (const std::exception &e) {
        erreurs_ << ligne_erreur(chemin, QString::fromUtf8(e.what()));
    }
}

// The digest is taken around the reading itself: pages and digest name the same bytes.
void LoadWorker::lire(const QString &lu, const QString &chemin)
{
    const origines::PriseEmpreinte prise(lu);
    prendre_degats(); // what a file that failed left behind
    // An exception from the reader leaves here for charger_un, so nothing of this file is
    // collected.
    const Resultat resultat = loader_(lu);
    const QStringList degats = prendre_degats();
    recueillir(resultat, chemin, prise.confirmer());
    // The picture is placed as it could be read; the batch's warning names the file.
    for (const QString &degat : degats)
        erreurs_ << ligne_erreur(chemin, degat);
}

void LoadWorker::recueillir(const Resultat &resultat, const QString &chemin, const QByteArray &empreinte)
{
    // For [A, null, B] the total is 2: A becomes page 1 of 2, B page 2 of 2.
    int total = 0;
    for (const Original &original : resultat)
        total += original.isNull() ? 0 : 1;
    if (total == 0) {
        erreurs_ << ligne_erreur(chemin, QStringLiteral("résultat vide"));
        return;
    }
    int rang = 0;
    for (const Original &original : resultat)
        if (!original.isNull())
            pages_.append(PageLue{original, chemin, ++rang, total, empreinte});
}
