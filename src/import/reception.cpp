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
        if (page.original.isNull())
            continue;
        // The digest of the bytes read, and the crop a reader made, let the PDF
        // writer embed the source itself while it holds the same bytes.
        Origine fiche{page.chemin, page.page, page.pages, origines::est_image(page.chemin)};
        fiche.empreinte = page.empreinte;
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
    const QStringList lignes = lignes_a_montrer(erreurs);
    if (lignes.isEmpty())
        return false;
    QMessageBox::warning(parent, QStringLiteral("Fichiers non chargés"),
                         QStringLiteral("Certains fichiers n'ont pas pu être ouverts :\n\n")
                             + lignes.join(QLatin1Char('\n')));
    return true;
}

} // namespace reception
