#pragma once

#include <QByteArray>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QTemporaryDir>

/// Writes `contenu` to `nom` inside `dossier`; the full path, or "" on failure.
inline QString ecrire_fichier(const QTemporaryDir &dossier, const QString &nom, const QByteArray &contenu)
{
    QFile f(dossier.filePath(nom));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(contenu);
    return f.fileName();
}

/// A PDF of `pages` pages of `taille` points, each with a red square of
/// `carre` points (from the page's top left).
inline void ecrire_pdf(const QString &chemin, QSizeF taille, int pages = 1, QRectF carre = {100, 100, 50, 50})
{
    QPdfWriter pdf(chemin);
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(taille, QPageSize::Point));
    pdf.setPageMargins({});
    QPainter peintre(&pdf);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            pdf.newPage();
        peintre.fillRect(carre, Qt::red);
    }
}
