#pragma once

#include "output/ecriture_pdf.h"

#include <QList>
#include <QRectF>

class QGraphicsScene;

/// The workshop's sheets as pages for the PDF writer.
namespace pages_pdf {

/// One page per sheet rectangle, in the order given, each of its sheet's own
/// size, holding every element that reaches into it, from the bottom up.
QList<ecriture_pdf::Page> depuis_la_scene(const QGraphicsScene &scene, const QList<QRectF> &feuilles);

} // namespace pages_pdf
