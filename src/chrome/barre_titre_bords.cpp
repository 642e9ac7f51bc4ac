// The frame's edges: resizing by the ring and by the grip, the content mask
// and the painted drop shadow.

#include "barre_titre.h"

#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace barre_titre {

QRegion region_arrondie(const QRect &rect, double rayon)
{
    const int r = std::max(0, std::min({int(rayon), rect.width() / 2, rect.height() / 2}));
    if (r == 0)
        return QRegion(rect);
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height(), d = 2 * r;
    QRegion region(x + r, y, w - d, h);
    region += QRegion(x, y + r, w, h - d);
    region += QRegion(x, y, d, d, QRegion::Ellipse);
    region += QRegion(x + w - d, y, d, d, QRegion::Ellipse);
    region += QRegion(x, y + h - d, d, d, QRegion::Ellipse);
    region += QRegion(x + w - d, y + h - d, d, d, QRegion::Ellipse);
    return region;
}

int _sens(const QPoint &point, int bande, const QSize &taille, bool largeur_fixe, bool hauteur_fixe)
{
    int sens = 0;
    if (!largeur_fixe) {
        if (point.x() <= bande)
            sens |= GAUCHE;
        if (point.x() >= taille.width() - bande)
            sens |= DROITE;
    }
    if (!hauteur_fixe) {
        if (point.y() <= bande)
            sens |= HAUT;
        if (point.y() >= taille.height() - bande)
            sens |= BAS;
    }
    return sens;
}

Qt::CursorShape _curseur(int sens)
{
    if (sens == (HAUT | GAUCHE) || sens == (BAS | DROITE))
        return Qt::SizeFDiagCursor;
    if (sens == (HAUT | DROITE) || sens == (BAS | GAUCHE))
        return Qt::SizeBDiagCursor;
    if (sens & (GAUCHE | DROITE))
        return Qt::SizeHorCursor;
    if (sens & (HAUT | BAS))
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

QRect _suivre(int sens, const QPoint &delta, const QRect &depart, const QSize &minimum)
{
    int x = depart.x(), y = depart.y(), w = depart.width(), h = depart.height();
    if (sens & GAUCHE) {
        w = std::max(minimum.width(), depart.width() - delta.x());
        x = depart.x() + depart.width() - w;
    }
    if (sens & DROITE)
        w = std::max(minimum.width(), depart.width() + delta.x());
    if (sens & HAUT) {
        h = std::max(minimum.height(), depart.height() - delta.y());
        y = depart.y() + depart.height() - h;
    }
    if (sens & BAS)
        h = std::max(minimum.height(), depart.height() + delta.y());
    return QRect(x, y, w, h);
}

QSize taille_minimale(const QWidget *fenetre)
{
    const QSize indice = fenetre->minimumSizeHint();
    return QSize(std::max({fenetre->minimumWidth(), indice.width(), 200}),
                 std::max({fenetre->minimumHeight(), indice.height(), HAUTEUR + 40}));
}

// ----------------------------------------------------------- Redimensionneur

namespace {

QWidget *surface_du_cadre(QWidget *fenetre)
{
    const auto *principale = qobject_cast<QMainWindow *>(fenetre);
    QWidget *centre = principale ? principale->centralWidget() : nullptr;
    return centre ? centre : fenetre;
}

} // namespace

Redimensionneur::Redimensionneur(QWidget *fenetre, int bande)
    : QObject(fenetre), fenetre_(fenetre), surface_(surface_du_cadre(fenetre)), bande_(bande)
{
    surface_->setMouseTracking(true);
    surface_->installEventFilter(this);
}

bool Redimensionneur::eventFilter(QObject *objet, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease && type != QEvent::Leave)
        return false;
    // Only what no child took reaches the ring's owner itself: the ring.
    if (objet != surface_ || fenetre_->isMaximized())
        return false;
    if (type == QEvent::Leave) {
        surface_->unsetCursor();
        return false;
    }
    auto *souris = static_cast<QMouseEvent *>(event);
    const auto sens_ici = [&] {
        const QPoint ici = surface_->mapTo(fenetre_, souris->position().toPoint());
        return _sens(ici, bande_, fenetre_->size(),
                     fenetre_->minimumWidth() == fenetre_->maximumWidth(),
                     fenetre_->minimumHeight() == fenetre_->maximumHeight());
    };
    switch (type) {
    case QEvent::MouseButtonPress:
        if (souris->button() != Qt::LeftButton)
            return false;
        sens_ = sens_ici();
        if (!sens_)
            return false;
        depart_ = souris->globalPosition().toPoint();
        geometrie_ = fenetre_->geometry();
        return true;
    case QEvent::MouseMove:
        if (sens_ && (souris->buttons() & Qt::LeftButton)) {
            fenetre_->setGeometry(_suivre(sens_, souris->globalPosition().toPoint() - depart_,
                                          geometrie_, taille_minimale(fenetre_)));
            return true;
        }
        if (souris->buttons() == Qt::NoButton) {
            const Qt::CursorShape forme = _curseur(sens_ici());
            if (forme == Qt::ArrowCursor)
                surface_->unsetCursor();
            else if (!surface_->testAttribute(Qt::WA_SetCursor) || surface_->cursor().shape() != forme)
                surface_->setCursor(forme);
        }
        return false;
    default: // release
        if (!sens_)
            return false;
        sens_ = 0;
        surface_->unsetCursor();
        return true;
    }
}

// ------------------------------------------------------------- PoigneeTaille

PoigneeTaille::PoigneeTaille(QWidget *fenetre, QWidget *contenu) : QWidget(contenu), fenetre_(fenetre)
{
    setObjectName(QStringLiteral("poigneeTaille"));
    setFixedSize(COTE, COTE);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeFDiagCursor);
    setToolTip(QStringLiteral("Tirer pour redimensionner la fenêtre"));
    contenu->installEventFilter(this);
    placer();
}

void PoigneeTaille::placer()
{
    const QWidget *contenu = parentWidget();
    move(contenu->width() - COTE - MARGE, contenu->height() - COTE - MARGE);
    raise();
}

bool PoigneeTaille::eventFilter(QObject *objet, QEvent *event)
{
    if (objet == parentWidget() && event->type() == QEvent::Resize)
        placer();
    return false;
}

void PoigneeTaille::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(QLatin1String(LISERE)), 1));
    constexpr int c = 14;
    for (int k : {0, 4, 8})
        painter.drawLine(c - k, c, c, c - k);
}

void PoigneeTaille::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || fenetre_->isMaximized())
        return;
    depart_ = event->globalPosition().toPoint();
    geometrie_ = fenetre_->geometry();
}

void PoigneeTaille::mouseMoveEvent(QMouseEvent *event)
{
    if (!depart_)
        return;
    const QPoint delta = event->globalPosition().toPoint() - *depart_;
    const QSize minimum = taille_minimale(fenetre_);
    const QSize maximum = fenetre_->maximumSize();
    fenetre_->resize(std::min(std::max(minimum.width(), geometrie_.width() + delta.x()), maximum.width()),
                     std::min(std::max(minimum.height(), geometrie_.height() + delta.y()),
                              maximum.height()));
}

void PoigneeTaille::mouseReleaseEvent(QMouseEvent *)
{
    depart_.reset();
}

// ------------------------------------------------------------- MasqueArrondi

MasqueArrondi::MasqueArrondi(QWidget *contenu, int rayon) : QObject(contenu), contenu_(contenu), rayon_(rayon)
{
    contenu->installEventFilter(this);
}

bool MasqueArrondi::eventFilter(QObject *objet, QEvent *event)
{
    if (objet == contenu_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        masquer();
    return false;
}

void MasqueArrondi::masquer()
{
    if (contenu_->size() == taille_)
        return;
    taille_ = contenu_->size();
    contenu_->setMask(region_arrondie(contenu_->rect(), rayon_));
}

// --------------------------------------------------------------------- Ombre

Ombre::Ombre(QWidget *hote, QWidget *cadre, int rayon) : QWidget(hote), cadre_(cadre), rayon_(rayon)
{
    setObjectName(QStringLiteral("ombreCadre"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(hote->rect());
    lower();
    hote->installEventFilter(this);
}

bool Ombre::eventFilter(QObject *objet, QEvent *event)
{
    if (objet == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        setGeometry(parentWidget()->rect());
        lower();
    }
    return false;
}

const QRegion &Ombre::anneau(const QRect &cadre)
{
    if (cadre != cadre_vu_ || size() != taille_vue_) {
        cadre_vu_ = cadre;
        taille_vue_ = size();
        anneau_ = QRegion(rect()) - region_arrondie(cadre, rayon_);
    }
    return anneau_;
}

void Ombre::paintEvent(QPaintEvent *event)
{
    if (!cadre_)
        return;
    const QRect f = cadre_->geometry();
    if (f.isEmpty())
        return;
    const int anneau = std::min({f.left(), f.top(), width() - f.x() - f.width(),
                                 height() - f.y() - f.height()});
    if (anneau <= 0)
        return;
    // A repaint of the content alone never touches the ring: nothing to build.
    const QRegion &zone = this->anneau(f);
    if (!event->region().intersects(zone))
        return;
    QPainter painter(this);
    painter.setClipRegion(zone);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int portee = std::min(OMBRE_PORTEE, anneau);
    for (int i = portee; i >= 1; --i) {
        const double part = 1.0 - double(i) / (portee + 1);
        const int alpha = int(OMBRE_NOIR * part * part);
        if (alpha == 0)
            continue;
        painter.setBrush(QColor(0, 0, 0, alpha));
        const QRectF anneau_i = QRectF(f.adjusted(-i, -i, i, i)).translated(0, OMBRE_CHUTE);
        painter.drawRoundedRect(anneau_i, rayon_ + i, rayon_ + i);
    }
}

} // namespace barre_titre
