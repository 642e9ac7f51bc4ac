#include "attente.h"

#include "app/theme.h"
#include "chrome/image_attente.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

/// Half of v, rounded down (a parent narrower than the card gives a negative offset).
int moitie(int v)
{
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

constexpr int RAYON_CARTE = 18;
constexpr int FLOU_OMBRE = 40;
constexpr QPoint DECALAGE_OMBRE(0, 8);
constexpr int MARGE_OMBRE = FLOU_OMBRE + 16;

// The card's drop shadow as the effect draws it, made once: the fade
// repaints the card thirty times a second, and an effect on the card would
// blur it again each time, a third of a core taken from the load it waits for.
QPixmap ombre_de_carte(int cote)
{
    QGraphicsScene scene;
    QPainterPath forme;
    forme.addRoundedRect(QRectF(0, 0, cote, cote), RAYON_CARTE, RAYON_CARTE);
    // In the card's colour: its antialiased corners cover it the way they cover the effect's own.
    QGraphicsPathItem *silhouette = scene.addPath(forme, Qt::NoPen, QBrush(QColor(QLatin1String(theme::BG_MENU))));
    auto *ombre = new QGraphicsDropShadowEffect;
    ombre->setBlurRadius(FLOU_OMBRE);
    ombre->setOffset(DECALAGE_OMBRE);
    ombre->setColor(QColor(0, 0, 0, 200));
    silhouette->setGraphicsEffect(ombre);
    const QRectF zone(-MARGE_OMBRE, -MARGE_OMBRE, cote + 2 * MARGE_OMBRE, cote + 2 * MARGE_OMBRE);
    QPixmap image(zone.size().toSize());
    image.fill(Qt::transparent);
    QPainter peintre(&image);
    scene.render(&peintre, QRectF(QPointF(0, 0), zone.size()), zone);
    return image;
}

} // namespace

// ---------------------------------------------------------------- FonduAttente

FonduAttente::Position FonduAttente::position(qint64 t, int n)
{
    if (n <= 0)
        return {0, 0, 0.0};
    constexpr qint64 cycle = PAUSE + FONDU;
    const qint64 dans_la_boucle = std::max<qint64>(0, t) % (cycle * n);
    const int courante = int(dans_la_boucle / cycle);
    const qint64 r = dans_la_boucle % cycle;
    const double progres = r < PAUSE ? 0.0 : double(r - PAUSE) / FONDU;
    return {courante, (courante + 1) % n, progres};
}

FonduAttente::FonduAttente(QWidget *parent) : FonduAttente(image_attente::images_attente(), parent) {}

FonduAttente::FonduAttente(const QList<QPixmap> &images, QWidget *parent)
    : QWidget(parent), images_(images)
{
    setAttribute(Qt::WA_TranslucentBackground);
    minuteur_.setInterval(INTERVALLE);
    connect(&minuteur_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void FonduAttente::preparer()
{
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const QSize cible = size() * ratio;
    prets_.clear();
    if (cible.isEmpty())
        return;
    for (const QPixmap &image : std::as_const(images_)) {
        QPixmap prete = image.scaled(cible, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        prete.setDevicePixelRatio(ratio); // drawn at the logical size, sharp on scaled displays
        prets_ << prete;
    }
}

void FonduAttente::demarrer()
{
    preparer();
    if (images_.size() < 2)
        return;
    horloge_.start();
    minuteur_.start();
}

void FonduAttente::arreter()
{
    minuteur_.stop();
}

void FonduAttente::peindre(QPainter &painter, qint64 t) const
{
    if (prets_.isEmpty())
        return;
    const Position p = position(t, int(prets_.size()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto dessiner = [&](const QPixmap &image, double opacite) {
        if (opacite <= 0.001)
            return;
        const QSizeF logique = image.deviceIndependentSize();
        painter.setOpacity(opacite);
        painter.drawPixmap(QPointF(int((width() - logique.width()) / 2),
                                   int((height() - logique.height()) / 2)),
                           image);
    };
    dessiner(prets_[p.courante], 1.0 - p.progres);
    if (p.suivante != p.courante)
        dessiner(prets_[p.suivante], p.progres);
    painter.setOpacity(1.0);
}

void FonduAttente::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Read at every frame: a starved interface thread skips frames, never time.
    peindre(painter, horloge_.isValid() ? horloge_.elapsed() : 0);
}

void FonduAttente::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    preparer();
}

// -------------------------------------------------------------- LoadingOverlay

const QStringList &LoadingOverlay::_MESSAGES()
{
    static const QStringList messages = {QStringLiteral("Ça vient…"), QStringLiteral("Patience…"),
                                         QStringLiteral("On y est presque"),
                                         QStringLiteral("Conversion en cours…")};
    return messages;
}

LoadingOverlay::LoadingOverlay(QWidget *parent)
    : QWidget(parent), carte_(new QWidget(this)), fondu_(new FonduAttente(carte_)),
      message_(new QLabel(_MESSAGES().first())),
      indice_(new QLabel(QStringLiteral("Conversion du document…")))
{
    setObjectName(QStringLiteral("voileAttente"));
    setAttribute(Qt::WA_NoSystemBackground);

    carte_->setObjectName(QStringLiteral("carteAttente"));
    carte_->setAttribute(Qt::WA_StyledBackground);
    carte_->setFixedSize(COTE_CARTE, COTE_CARTE);
    carte_->setStyleSheet(QStringLiteral("#carteAttente { background: %1; border: 1px solid %2; "
                                         "border-radius: 18px; }")
                              .arg(QLatin1String(theme::BG_MENU), QLatin1String(theme::ACCENT)));
    ombre_carte_ = ombre_de_carte(COTE_CARTE);

    auto *colonne = new QVBoxLayout(carte_);
    colonne->setContentsMargins(24, 24, 24, 22);
    colonne->setSpacing(12);
    fondu_->setFixedHeight(250);
    colonne->addWidget(fondu_);
    message_->setObjectName(QStringLiteral("messageAttente"));
    indice_->setObjectName(QStringLiteral("indiceAttente"));
    message_->setAlignment(Qt::AlignCenter);
    indice_->setAlignment(Qt::AlignCenter);
    message_->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: 13pt; "
                                           "font-weight: 600; background: transparent; border: none;")
                                .arg(QLatin1String(theme::FG), QLatin1String(theme::FONT_UI)));
    indice_->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: 8pt; "
                                          "background: transparent; border: none;")
                               .arg(QLatin1String(theme::FG_DISCRET), QLatin1String(theme::FONT_UI)));
    colonne->addWidget(message_);
    colonne->addWidget(indice_);

    messages_.setInterval(1200);
    connect(&messages_, &QTimer::timeout, this, &LoadingOverlay::message_suivant);
    grace_.setSingleShot(true);
    connect(&grace_, &QTimer::timeout, this, &LoadingOverlay::montrer);
    hide();
}

void LoadingOverlay::start(int delai)
{
    progression_ = false;
    indice_->show();
    grace_.start(delai);
}

void LoadingOverlay::progression(const QString &texte)
{
    progression_ = true;
    messages_.stop();
    indice_->hide();
    message_->setText(texte);
}

void LoadingOverlay::stop()
{
    grace_.stop();
    // Not isVisible(): shown over a hidden window, it would come up with it later.
    if (isHidden())
        return;
    messages_.stop();
    fondu_->arreter();
    hide();
}

void LoadingOverlay::montrer()
{
    if (parentWidget())
        resize(parentWidget()->size());
    raise();
    show();
    fondu_->demarrer();
    if (progression_)
        return;
    compteur_ = 0;
    message_->setText(_MESSAGES().first());
    messages_.start();
}

void LoadingOverlay::message_suivant()
{
    ++compteur_;
    message_->setText(_MESSAGES().at(compteur_ % _MESSAGES().size()));
}

void LoadingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 150));
    painter.drawPixmap(carte_->pos() - QPoint(MARGE_OMBRE, MARGE_OMBRE), ombre_carte_);
}

void LoadingOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    carte_->move(moitie(width() - COTE_CARTE), moitie(height() - COTE_CARTE));
}

// The veil keeps every click and turn of the wheel from the content under it.
void LoadingOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void LoadingOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void LoadingOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void LoadingOverlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
