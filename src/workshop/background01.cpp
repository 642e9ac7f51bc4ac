#include "background01.h"

#include "app/ressources.h"

namespace background01 {

const QPixmap &image_fond()
{
    static const QPixmap image = [] {
        charger_ressources();
        return QPixmap(QStringLiteral(":/assets/background01.jpg"));
    }();
    return image;
}

} // namespace background01
