#pragma once

#include <QList>
#include <QPixmap>

namespace image_attente {

/// The waiting card's pictures, the hand press then the plotter, decoded once
/// per process; a picture that fails to decode is left out.
const QList<QPixmap> &images_attente();

} // namespace image_attente
