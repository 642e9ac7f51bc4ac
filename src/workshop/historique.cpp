/*
 * Builds the byte signature that tells workshop snapshots apart, and runs undo and redo over host
 * snapshots. valider compares a fresh snapshot's signature with the current one; when they differ,
 * the current point goes onto the past, which is capped at PROFONDEUR, and the future is cleared.
 * annuler and retablir move the current point between the stacks and hand it to the host, with
 * pause_ set meanwhile so a valider during the restore records nothing.
 */
#include "historique.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <tuple>

namespace {

qint64 dixiemes(double valeur)
{
    // 12.34 points gives 123.
    return std::llround(valeur * 10);
}

struct CleElement {
    qint64 image;
    qint64 x;
    qint64 y;
    qint32 w;
    qint32 h;

    auto tuple() const { return std::tie(image, x, y, w, h); }
    bool operator<(const CleElement &autre) const { return tuple() < autre.tuple(); }
};
// The five fields total 32 bytes, so the records have no padding and raw copies carry no undefined
// bytes.
static_assert(sizeof(CleElement) == 32, "the signature is written as raw records");

template<typename T>
void ajouter(QByteArray &octets, const T &valeur)
{
    octets.append(reinterpret_cast<const char *>(&valeur), sizeof valeur);
}

} // namespace

QByteArray signature_photo(const PhotoAtelier &photo)
{
    std::vector<CleElement> cles;
    cles.reserve(photo.elements.size());
    for (const ElementPhoto &e : photo.elements)
        cles.push_back({e.original.cle(), dixiemes(e.x), dixiemes(e.y), e.w, e.h});
    // Sorting makes the signature independent of stacking order; equal keys are equal in every
    // field, so their order does not matter.
    std::sort(cles.begin(), cles.end());

    QByteArray octets;
    octets.reserve(int(1 + 2 * sizeof(qint32) + photo.feuilles.size() * 2 * sizeof(qint64)
                       + cles.size() * sizeof(CleElement)));
    // Layout: one orientation byte, the sheet count, two rounded sides per sheet, the element
    // count, then the sorted records.
    octets.append(photo.portrait ? '\1' : '\0');
    ajouter(octets, qint32(photo.feuilles.size()));
    for (const QSizeF &taille : photo.feuilles) {
        ajouter(octets, dixiemes(taille.width()));
        ajouter(octets, dixiemes(taille.height()));
    }
    ajouter(octets, qint32(cles.size()));
    if (!cles.empty())
        octets.append(reinterpret_cast<const char *>(cles.data()),
                      qsizetype(cles.size() * sizeof(CleElement)));
    return octets;
}

Historique::Historique(Hote hote) : hote_(std::move(hote)), courant_(prendre()) {}

Historique::Point Historique::prendre() const
{
    Point point{hote_.photo_etat(), {}};
    point.signature = hote_.signature_etat(point.photo);
    return point;
}

bool Historique::valider()
{
    if (pause_)
        return false;
    Point nouveau = prendre();
    if (nouveau.signature == courant_.signature)
        return false;
    passe_.append(std::move(courant_));
    // Only the 40 newest past points are kept; the oldest ones go first.
    while (passe_.size() > PROFONDEUR)
        passe_.removeFirst();
    // A new change leaves the undone points unreachable.
    futur_.clear();
    courant_ = std::move(nouveau);
    return true;
}

bool Historique::annuler()
{
    if (passe_.isEmpty())
        return false;
    futur_.append(std::move(courant_));
    courant_ = passe_.takeLast();
    restaurer(courant_);
    return true;
}

bool Historique::retablir()
{
    if (futur_.isEmpty())
        return false;
    passe_.append(std::move(courant_));
    courant_ = futur_.takeLast();
    restaurer(courant_);
    return true;
}

void Historique::oublier()
{
    passe_.clear();
    futur_.clear();
    courant_ = prendre();
}

void Historique::restaurer(const Point &point)
{
    pause_ = true;
    // The guard clears pause_ even when restaurer_etat throws, so later valider calls are not
    // locked out.
    struct Reprise {
        bool &pause;
        ~Reprise() { pause = false; }
    } reprise{pause_};
    hote_.restaurer_etat(point.photo);
}
