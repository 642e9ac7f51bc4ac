#include "icones.h"

#include <QImageReader>
#include <QtEndian>

#include <optional>

namespace icones {
namespace {

constexpr qsizetype ENTETE = 6;
constexpr qsizetype ENTREE = 16;

struct Entree {
    qsizetype position; // of its 16 bytes in the directory
    quint32 debut;
    quint32 taille;
    qint64 pixels;
    int profondeur;
};

quint16 u16(const QByteArray &o, qsizetype i)
{
    return qFromLittleEndian<quint16>(o.constData() + i);
}

quint32 u32(const QByteArray &o, qsizetype i)
{
    return qFromLittleEndian<quint32>(o.constData() + i);
}

// The picture's own size: a PNG's header, or the directory's (0 meaning 256).
qint64 pixels(const QByteArray &icone, qsizetype entree, quint32 debut, quint32 taille)
{
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    if (taille >= 24 && icone.mid(debut, 8) == png)
        return qint64(qFromBigEndian<quint32>(icone.constData() + debut + 16))
            * qFromBigEndian<quint32>(icone.constData() + debut + 20);
    const int l = quint8(icone[entree]) ? quint8(icone[entree]) : 256;
    const int h = quint8(icone[entree + 1]) ? quint8(icone[entree + 1]) : 256;
    return qint64(l) * h;
}

} // namespace

QByteArray plus_grande(const QByteArray &icone)
{
    if (icone.size() < ENTETE || u16(icone, 0) != 0 || (u16(icone, 2) != 1 && u16(icone, 2) != 2))
        return icone;
    const int nombre = u16(icone, 4);
    if (nombre < 2 || icone.size() < ENTETE + nombre * ENTREE)
        return icone;
    std::optional<Entree> meilleure;
    for (int i = 0; i < nombre; ++i) {
        const qsizetype position = ENTETE + i * ENTREE;
        const quint32 taille = u32(icone, position + 8);
        const quint32 debut = u32(icone, position + 12);
        if (taille == 0 || debut > quint32(icone.size()) || taille > quint32(icone.size()) - debut)
            continue;
        const Entree e{position, debut, taille, pixels(icone, position, debut, taille), u16(icone, position + 6)};
        if (!meilleure || e.pixels > meilleure->pixels
            || (e.pixels == meilleure->pixels && e.profondeur > meilleure->profondeur))
            meilleure = e;
    }
    if (!meilleure)
        return icone;
    QByteArray seule = icone.left(4);
    seule += QByteArray("\x01\x00", 2);
    QByteArray entree = icone.mid(meilleure->position, ENTREE);
    qToLittleEndian<quint32>(quint32(ENTETE + ENTREE), entree.data() + 12);
    seule += entree;
    seule += icone.mid(meilleure->debut, meilleure->taille);
    return seule;
}

bool est_icone(const QByteArray &format)
{
    const QByteArray nom = format.toLower();
    return nom == "ico" || nom == "cur";
}

void aller_a_la_plus_grande(QImageReader &lecteur)
{
    int meilleure = 0;
    qint64 plus_grande = -1;
    for (int i = 0; i < lecteur.imageCount() && lecteur.jumpToImage(i); ++i) {
        const QSize taille = lecteur.size();
        if (qint64(taille.width()) * taille.height() > plus_grande) {
            plus_grande = qint64(taille.width()) * taille.height();
            meilleure = i;
        }
    }
    lecteur.jumpToImage(meilleure);
}

} // namespace icones
