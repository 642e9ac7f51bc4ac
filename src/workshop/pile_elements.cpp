#include "pile_elements.h"

#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QHash>

#include <vector>

namespace {

struct Pile {
    const QGraphicsScene *scene = nullptr;
    quint64 generation = 0;
    std::vector<ResizablePixmapItem *> ordre; ///< topmost first
    QHash<const ResizablePixmapItem *, qsizetype> rang;
};

// Starts at 1: an empty pile is never taken for a valid one.
quint64 generation_courante = 1;

Pile &pile()
{
    static Pile p;
    return p;
}

void reconstruire(Pile &p, const QGraphicsScene *scene)
{
    p.scene = scene;
    p.generation = generation_courante;
    p.ordre.clear();
    p.rang.clear();
    for (QGraphicsItem *item : scene->items(Qt::DescendingOrder))
        if (item->type() == ResizablePixmapItem::Type) {
            auto *element = static_cast<ResizablePixmapItem *>(item);
            p.rang.insert(element, qsizetype(p.ordre.size()));
            p.ordre.push_back(element);
        }
}

} // namespace

namespace pile_elements {

void changee()
{
    ++generation_courante;
}

std::span<ResizablePixmapItem *const> au_dessus(const ResizablePixmapItem *element)
{
    const QGraphicsScene *scene = element->scene();
    if (!scene)
        return {};
    Pile &p = pile();
    if (p.scene != scene || p.generation != generation_courante)
        reconstruire(p, scene);
    const auto trouve = p.rang.constFind(element);
    if (trouve == p.rang.cend())
        return {};
    return {p.ordre.data(), size_t(*trouve)};
}

} // namespace pile_elements
