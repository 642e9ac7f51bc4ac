#include "reception.h"

#include "import/erreurs.h"
#include "import/origines.h"

#include <QMessageBox>

namespace reception {

QList<QPixmap> recevoir(const Lot &lot)
{
    QList<QPixmap> pixmaps;
    pixmaps.reserve(lot.size());
    for (const PageLue &page : lot) {
        QPixmap pixmap = QPixmap::fromImage(page.image);
        if (pixmap.isNull())
            continue;
        origines::noter(pixmap, page.chemin, page.page, page.pages);
        pixmaps.append(pixmap);
    }
    return pixmaps;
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
