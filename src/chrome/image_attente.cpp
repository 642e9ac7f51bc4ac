#include "image_attente.h"

#include "chrome/image_attente_b64.h"

#include <QByteArray>

namespace image_attente {

const QList<QPixmap> &images_attente()
{
    static const QList<QPixmap> images = [] {
        QList<QPixmap> liste;
        for (const char *b64 : {_ANCIENNE_B64, _MODERNE_B64}) {
            QPixmap image;
            if (image.loadFromData(QByteArray::fromBase64(QByteArray(b64)), "PNG"))
                liste << image;
        }
        return liste;
    }();
    return images;
}

} // namespace image_attente
