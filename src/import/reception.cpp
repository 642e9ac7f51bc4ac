/*
 * Turns a finished batch into originals that carry their provenance, and shows one warning for the
 * batch's errors. recevoir rebuilds each page's origin from the batch entry; avertir filters the
 * lines through lignes_a_montrer, then splits them into refused files and damaged pictures for a
 * single message box.
 */
#include "reception.h"

#include "import/erreurs.h"
#include "import/origines.h"

#include <QMessageBox>

namespace reception {

QList<Original> recevoir(const Lot &lot)
{
    QList<Original> originaux;
    originaux.reserve(lot.size());
    for (const PageLue &page : lot) {
        // Null originals are dropped, so the result can be shorter than the batch.
        if (page.original.isNull())
            continue;
        // The digest of the bytes read, and the crop a reader made, let the PDF
        // writer embed the source itself while it holds the same bytes.
        Origine fiche{page.chemin, page.page, page.pages, origines::est_image(page.chemin)};
        fiche.empreinte = page.empreinte;
        // Of an origin the reader attached, only its crop is kept; everything else comes from the
        // batch entry.
        if (const auto &lue = page.original.origine())
            fiche.recadrage = lue->recadrage;
        originaux.append(page.original.avec_origine(std::move(fiche)));
    }
    return originaux;
}

QStringList lignes_a_montrer(const QStringList &erreurs)
{
    QStringList lignes;
    for (const QString &ligne : erreurs)
        if (!ligne.endsWith(DEJA_DIT))
            lignes << ligne;
    return lignes;
}

bool avertir(QWidget *parent, const QStringList &erreurs)
{
    QStringList refuses, abimes;
    for (const QString &ligne : lignes_a_montrer(erreurs))
        (est_image_abimee_placee(ligne) ? abimes : refuses) << ligne;
    if (refuses.isEmpty() && abimes.isEmpty())
        return false;
    QStringList parties;
    if (!refuses.isEmpty())
        parties << QStringLiteral("Certains fichiers n'ont pas pu être ouverts :\n\n") + refuses.join(QLatin1Char('\n'));
    if (!abimes.isEmpty())
        parties << QStringLiteral("Certaines images sont abîmées ; elles sont placées telles qu'elles ont pu être lues :\n\n")
                       + abimes.join(QLatin1Char('\n'));
    // The title speaks of damaged pictures only when no file was refused.
    QMessageBox::warning(parent,
                         refuses.isEmpty() ? QStringLiteral("Images abîmées") : QStringLiteral("Fichiers non chargés"),
                         parties.join(QStringLiteral("\n\n")));
    return true;
}

} // namespace reception
