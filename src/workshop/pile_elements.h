#pragma once

#include <QRect>
#include <QRegion>
#include <QTransform>

#include <optional>
#include <span>

class QGraphicsScene;
class ResizablePixmapItem;

/// The elements of a scene in stacking order, topmost first, kept from one
/// frame to the next. Each painted element looks at what lies above it; asking
/// the scene for that each time tests every item's shape and sorts the result,
/// which over a pile of elements grows with the square of its height.
/// Interface thread only.
namespace pile_elements {

/// The stacking of elements may have changed: one was added to or taken from
/// a scene, deleted, given another Z value or another parent.
void changee();

/// The elements of `element`'s scene that lie above it, topmost first; empty
/// outside a scene. Valid until the next change of the stacking.
std::span<ResizablePixmapItem *const> au_dessus(const ResizablePixmapItem *element);

/// A view paints a whole frame of `scene` onto `ecran` (device pixels), `vue`
/// taking the scene to them. Until fin_image nothing moves: what each element
/// of the frame has above it is worked out once, top to bottom.
void debut_image(const QGraphicsScene *scene, const QTransform &vue, const QRect &ecran);
void fin_image();

/// Within a frame onto `ecran` through `vue` (scene to device), the pixels
/// wholly inside some opaque element above `element`; nothing outside a frame
/// or through another transform.
std::optional<QRegion> couvert_au_dessus(const ResizablePixmapItem *element, const QTransform &vue,
                                         const QRect &ecran);

/// Within a frame as above, whether an opaque element above `element` has
/// exactly its place on screen: the pixels it paints, its handles included.
bool double_au_dessus(const ResizablePixmapItem *element, const QTransform &vue, const QRect &ecran);

/// Within a frame as above, the pixels wholly inside some opaque element of `scene`.
std::optional<QRegion> couvert_total(const QGraphicsScene *scene, const QTransform &vue, const QRect &ecran);

/// The pixels of the device wholly inside `rect`.
QRect pixels_couverts(const QRectF &rect);

} // namespace pile_elements
