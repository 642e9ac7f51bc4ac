#pragma once

#include "originaux/original.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <functional>

/// One page made by a reader on the load thread, with where it came from.
struct PageLue {
    Original original; ///< its provenance, if any, is the reader's (a crop); reception completes it
    QString chemin; ///< the path the user chose, never a temporary copy
    int page = 1;
    int pages = 1;
    QByteArray empreinte; ///< digest of the bytes read (origines::PriseEmpreinte); empty: unknown
};
using Lot = QList<PageLue>;
Q_DECLARE_METATYPE(PageLue)

/// A reader's result: the file's pages in order (a single image is a list of one).
/// Pixels a reader made become originals kept as they are (the constructor is
/// implicit); a reader with a cheaper source returns it.
using Resultat = QList<Original>;

/// Runs a loader over a list of paths on the load thread, retries locked
/// files on a temporary copy, and emits one notification for the batch.
class LoadWorker : public QObject
{
    Q_OBJECT
public:
    using Loader = std::function<Resultat(const QString &)>;
    /// Copies a locked file; returns the copy's path, or "" when it cannot.
    using Copieur = std::function<QString(const QString &)>;

    LoadWorker(Loader loader, QStringList chemins, QObject *parent = nullptr);

    void set_copieur(Copieur copieur);

    /// The file's name, " — ", then the message.
    static QString ligne_erreur(const QString &chemin, const QString &message);

    /// A "velinor_ro_" copy of the file in the temporary folder, with its time stamps.
    static QString copie_temporaire(const QString &chemin);

public slots:
    void run();

signals:
    void finished(const Lot &pages, const QStringList &erreurs);

private:
    void charger_un(const QString &chemin);
    void recueillir(const Resultat &resultat, const QString &chemin, const QByteArray &empreinte);
    void lire(const QString &lu, const QString &chemin);

    Loader loader_;
    QStringList chemins_;
    Copieur copieur_;
    QStringList copies_;
    Lot pages_;
    QStringList erreurs_;
};
