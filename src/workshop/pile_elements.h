#pragma once

#include <span>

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

} // namespace pile_elements
