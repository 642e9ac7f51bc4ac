#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

/// Where a page image came from: the file the user chose and the page's rank in it.
struct Origine {
    Origine(QString chemin_ = {}, int page_ = 1, int pages_ = 1, bool est_image_ = false)
        : chemin(std::move(chemin_)), page(page_), pages(pages_), est_image(est_image_)
    {
    }

    QString chemin;
    int page = 1;
    int pages = 1;
    bool est_image = false;
    /// Digest (SHA-256) of the file's bytes as the reader read them, so that
    /// output can prove the file still holds them; empty: unknown.
    QByteArray empreinte;
    /// The part of the page kept by the white-edge crop, in fractions of the
    /// rendered page; empty when the whole page was kept.
    QRectF recadrage;
};
