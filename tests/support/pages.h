#pragma once

#include "originaux/original.h"

#include <QImage>
#include <QList>

/// The pixels of a reader's pages, decoded one after another.
inline QList<QImage> images_de(const QList<Original> &pages)
{
    QList<QImage> images;
    for (const Original &page : pages)
        images.append(page.image());
    return images;
}
