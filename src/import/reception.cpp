#include "reception.h"

#include "import/erreurs.h"
#include "import/origines.h"
#include "originaux/sources.h"

#include <QMessageBox>

namespace reception {
namespace {

QRectF recadrage(const QImage &image)
{
    const QStringList v = image.text(QStringLiteral(TEXTE_RECADRAGE)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (v.size() != 4)
        return {};
    return QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
}

} // namespace

QList<Original> recevoir(const Lot &lot)
{
    QList<Original> originaux;
    originaux.reserve(lot.size());
    for (const PageLue &page : lot) {
        if (page.image.isNull())
            continue;
        // The digest of the bytes read, and the crop a reader made, let the PDF
        // writer embed the source itself while it holds the same bytes.
        Origine fiche{page.chemin, page.page, page.pages, origines::est_image(page.chemin)};
        fiche.empreinte = page.empreinte;
        fiche.recadrage = recadrage(page.image);
        // A photo kept as its bytes comes as a reduced copy standing in for it.
        const Original encode = originaux::retirer(page.image);
        originaux.append(encode.isNull() ? Original(page.image, std::move(fiche))
                                         : encode.avec_origine(std::move(fiche)));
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
