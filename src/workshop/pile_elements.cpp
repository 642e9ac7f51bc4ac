#include "pile_elements.h"

#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QHash>

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace {

struct Pile {
    const QGraphicsScene *scene = nullptr;
    quint64 generation = 0;
    std::vector<ResizablePixmapItem *> ordre; ///< topmost first
    QHash<const ResizablePixmapItem *, qsizetype> rang;
};

struct Image {
    const QGraphicsScene *scene = nullptr;
    QTransform vue;
    QRect ecran;
    bool calculee = false;
    /// By rank in the pile: the pixels covered by the elements above.
    std::vector<QRegion> couvert;
    /// By rank: an opaque element above lies exactly where this one does.
    std::vector<bool> double_dessus;
    /// The pixels covered by any of them.
    QRegion total;
};

// Starts at 1: an empty pile is never taken for a valid one.
quint64 generation_courante = 1;

Pile &pile()
{
    static Pile p;
    return p;
}

std::optional<Image> &image()
{
    static std::optional<Image> i;
    return i;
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

Pile &pile_de(const QGraphicsScene *scene)
{
    Pile &p = pile();
    if (p.scene != scene || p.generation != generation_courante)
        reconstruire(p, scene);
    return p;
}

// Top to bottom, the union of what the elements above cover, on screen only.
void calculer(Image &i)
{
    const Pile &p = pile_de(i.scene);
    i.couvert.assign(p.ordre.size(), QRegion());
    i.double_dessus.assign(p.ordre.size(), false);
    // Dropped photos pile up on a few places: an element where an opaque one
    // above already lies adds nothing to the union.
    std::set<std::array<double, 4>> places;
    QRegion union_;
    for (size_t rang = 0; rang < p.ordre.size(); ++rang) {
        i.couvert[rang] = union_;
        const ResizablePixmapItem *element = p.ordre[rang];
        const QRectF ici = i.vue.mapRect(element->mapRectToScene(element->rect));
        const std::array<double, 4> place{ici.left(), ici.top(), ici.width(), ici.height()};
        i.double_dessus[rang] = places.contains(place);
        if (!element->opaque() || i.double_dessus[rang])
            continue;
        places.insert(place);
        const QRect pixels = pile_elements::pixels_couverts(ici) & i.ecran;
        if (!pixels.isEmpty())
            union_ += pixels;
    }
    i.total = union_;
    i.calculee = true;
}

// The frame under way when `scene` is painted through `vue` onto `ecran`, its
// pile worked out; none outside a frame or through another transform.
Image *image_de(const QGraphicsScene *scene, const QTransform &vue, const QRect &ecran)
{
    std::optional<Image> &i = image();
    if (!i || !scene || scene != i->scene || ecran != i->ecran)
        return nullptr;
    // Painted through another transform (a render into a picture): not this frame.
    const QTransform &v = i->vue;
    const auto proche = [](double a, double b) { return std::abs(a - b) <= 1e-6 * (1 + std::abs(b)); };
    if (vue.type() > QTransform::TxScale || v.type() > QTransform::TxScale || !proche(vue.m11(), v.m11())
        || !proche(vue.m22(), v.m22()) || !proche(vue.dx(), v.dx()) || !proche(vue.dy(), v.dy()))
        return nullptr;
    // Computed once per frame, again if the pile changed or served another scene.
    if (!i->calculee || pile().scene != i->scene || pile().generation != generation_courante)
        calculer(*i);
    return &*i;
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
    const Pile &p = pile_de(scene);
    const auto trouve = p.rang.constFind(element);
    if (trouve == p.rang.cend())
        return {};
    return {p.ordre.data(), size_t(*trouve)};
}

void debut_image(const QGraphicsScene *scene, const QTransform &vue, const QRect &ecran)
{
    image() = Image{scene, vue, ecran, false, {}, {}, {}};
}

void fin_image()
{
    image().reset();
}

std::optional<QRegion> couvert_au_dessus(const ResizablePixmapItem *element, const QTransform &vue,
                                         const QRect &ecran)
{
    const Image *i = image_de(element->scene(), vue, ecran);
    if (!i)
        return std::nullopt;
    const Pile &p = pile();
    const auto trouve = p.rang.constFind(element);
    if (trouve == p.rang.cend())
        return QRegion();
    return i->couvert[size_t(*trouve)];
}

bool double_au_dessus(const ResizablePixmapItem *element, const QTransform &vue, const QRect &ecran)
{
    const Image *i = image_de(element->scene(), vue, ecran);
    if (!i)
        return false;
    const Pile &p = pile();
    const auto trouve = p.rang.constFind(element);
    return trouve != p.rang.cend() && i->double_dessus[size_t(*trouve)];
}

std::optional<QRegion> couvert_total(const QGraphicsScene *scene, const QTransform &vue, const QRect &ecran)
{
    const Image *i = image_de(scene, vue, ecran);
    if (!i)
        return std::nullopt;
    return i->total;
}

QRect pixels_couverts(const QRectF &r)
{
    const QPoint haut_gauche(int(std::ceil(r.left())), int(std::ceil(r.top())));
    const QPoint bas_droite(int(std::floor(r.right())) - 1, int(std::floor(r.bottom())) - 1);
    return QRect(haut_gauche, bas_droite);
}

} // namespace pile_elements
