#include "barre_titre.h"

#include "app/theme.h"
#include "chrome/apparence.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace barre_titre {
namespace {

QVBoxLayout *gabarit_de(QWidget *fenetre)
{
    if (auto *principale = qobject_cast<QMainWindow *>(fenetre))
        return principale->centralWidget()
                   ? qobject_cast<QVBoxLayout *>(principale->centralWidget()->layout())
                   : nullptr;
    return qobject_cast<QVBoxLayout *>(fenetre->layout());
}

bool a_une_barre(const QWidget *fenetre)
{
    const PiecesCadre *p = pieces(fenetre);
    return p && p->_barre_titre;
}

PiecesCadre *pieces_ou_nouvelles(QWidget *fenetre)
{
    PiecesCadre *p = pieces(fenetre);
    return p ? p : new PiecesCadre(fenetre);
}

/// The style-sheet selector of a widget's own class.
QString selecteur(const QWidget *widget)
{
    return QString::fromLatin1(widget->metaObject()->className()).replace(QStringLiteral("::"),
                                                                            QStringLiteral("--"));
}

} // namespace

PiecesCadre::PiecesCadre(QWidget *fenetre) : QObject(fenetre)
{
    setObjectName(QStringLiteral("piecesCadre"));
}

PiecesCadre *pieces(const QWidget *fenetre)
{
    return fenetre ? fenetre->findChild<PiecesCadre *>(QString(), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

QWidget *contenu(const QWidget *fenetre)
{
    const PiecesCadre *p = pieces(fenetre);
    return p ? p->_contenu.data() : nullptr;
}

bool poser_cadre(QWidget *fenetre, bool reduire, bool agrandir, const std::optional<QString> &fond,
                 int rayon, int marge, bool ombre)
{
    QVBoxLayout *gabarit = fenetre ? gabarit_de(fenetre) : nullptr;
    if (!gabarit)
        return false;
    if (a_une_barre(fenetre))
        return true;

    auto *principale = qobject_cast<QMainWindow *>(fenetre);
    QWidget *hote = principale ? principale->centralWidget() : fenetre;
    hote->setObjectName(QStringLiteral("hoteCadre"));
    const QString transparent = QStringLiteral("%1 { background: transparent; }");
    // The window's own rules (a dialog's dress, for one) stay: the frame only adds its own.
    fenetre->setStyleSheet(fenetre->styleSheet() + QLatin1Char('\n') + transparent.arg(selecteur(fenetre)));
    if (principale)
        hote->setStyleSheet(transparent.arg(QStringLiteral("#hoteCadre")));
    // Without it the pixels around the curve would paint opaque.
    fenetre->setAttribute(Qt::WA_TranslucentBackground);

    auto *cadre = new QWidget(hote);
    cadre->setObjectName(QStringLiteral("cadreVelinor"));
    cadre->setAttribute(Qt::WA_StyledBackground);
    cadre->setStyleSheet(QStringLiteral("#cadreVelinor { background: %1; border: 1px solid %2; "
                                        "border-radius: %3px; }")
                             .arg(fond.value_or(QLatin1String(theme::BG_WIN)), QLatin1String(LISERE))
                             .arg(rayon));
    // The ring's edge cursors are set on the window; inside the frame the arrow holds.
    cadre->setCursor(Qt::ArrowCursor);
    auto *interieur = new QWidget(cadre);
    interieur->setObjectName(QStringLiteral("contenuCadre"));
    interieur->setStyleSheet(QStringLiteral("#contenuCadre { background: transparent; }"));
    interieur->setLayout(gabarit); // takes the layout over, with every widget in it

    auto *colonne = new QVBoxLayout(cadre);
    colonne->setContentsMargins(1, 1, 1, 1);
    colonne->setSpacing(0);
    colonne->addWidget(interieur);
    auto *racine = new QVBoxLayout(hote);
    racine->setContentsMargins(marge, marge, marge, marge);
    racine->setSpacing(0);
    racine->addWidget(cadre);

    PiecesCadre *p = pieces_ou_nouvelles(fenetre);
    p->_cadre = cadre;
    p->_contenu = interieur;
    p->_masque = new MasqueArrondi(interieur, rayon - 1);
    p->_marge_cadre = marge;
    p->_racine = racine;
    if (ombre)
        p->_ombre = new Ombre(hote, cadre, rayon);
    return poser(fenetre, reduire, agrandir, colonne, rayon - 1);
}

bool poser(QWidget *fenetre, bool reduire, bool agrandir, QVBoxLayout *gabarit, int arrondi)
{
    QVBoxLayout *cible = gabarit ? gabarit : (fenetre ? gabarit_de(fenetre) : nullptr);
    if (!cible)
        return false;
    if (a_une_barre(fenetre))
        return true;
    fenetre->setWindowFlags(fenetre->windowFlags() | Qt::FramelessWindowHint);
    auto *barre = new BarreTitre(fenetre, reduire, agrandir, arrondi);
    cible->insertWidget(0, barre);
    PiecesCadre *p = pieces_ou_nouvelles(fenetre);
    if (!gabarit) {
        cible->setContentsMargins(BORD, BORD, BORD, BORD);
        p->_racine = cible;
    }
    p->_barre_titre = barre;
    p->_redimensionneur = new Redimensionneur(fenetre, p->_marge_cadre.value_or(BORD));
    return true;
}

PoigneeTaille *poser_poignee(QWidget *fenetre)
{
    PiecesCadre *p = pieces(fenetre);
    if (!p || !p->_contenu)
        return nullptr;
    if (!p->_poignee)
        p->_poignee = new PoigneeTaille(fenetre, p->_contenu);
    return p->_poignee;
}

void recolorer_tout()
{
    for (QWidget *fenetre : QApplication::topLevelWidgets())
        if (PiecesCadre *p = pieces(fenetre); p && p->_barre_titre)
            p->_barre_titre->recolorer();
}

QString _melange(const QString &a, const QString &b, double p)
{
    const QColor ca(a), cb(b);
    const auto canal = [p](int x, int y) { return int(x + (y - x) * p); };
    return QStringLiteral("#%1%2%3")
        .arg(canal(ca.red(), cb.red()), 2, 16, QLatin1Char('0'))
        .arg(canal(ca.green(), cb.green()), 2, 16, QLatin1Char('0'))
        .arg(canal(ca.blue(), cb.blue()), 2, 16, QLatin1Char('0'));
}

// ---------------------------------------------------------------- BarreTitre

BarreTitre::BarreTitre(QWidget *fenetre, bool reduire, bool agrandir, int arrondi)
    : fenetre(fenetre), _arrondi(arrondi)
{
    setObjectName(QStringLiteral("barreTitre"));
    setFixedHeight(HAUTEUR);
    setAttribute(Qt::WA_StyledBackground);

    auto *ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(10, 0, 0, 0);
    ligne->setSpacing(8);
    icone_ = new QLabel;
    icone_->setFixedSize(18, 18);
    icone_->setStyleSheet(QStringLiteral("background: transparent;"));
    suivre_icone();
    titre_ = new QLabel(fenetre->windowTitle());
    titre_->setObjectName(QStringLiteral("titreFenetre"));
    ligne->addWidget(icone_);
    ligne->addWidget(titre_);
    ligne->addStretch();
    // The buttons sit side by side, flush with the right edge.
    auto *boutons = new QHBoxLayout;
    boutons->setSpacing(0);
    ligne->addLayout(boutons);

    if (reduire) {
        QPushButton *b = ajouter_bouton(QStringLiteral("─"), QStringLiteral("reduire"), false);
        connect(b, &QPushButton::clicked, fenetre, &QWidget::showMinimized);
    }
    if (agrandir) {
        _btn_agrandir = ajouter_bouton(QStringLiteral("□"), QStringLiteral("agrandir"), false);
        connect(_btn_agrandir, &QPushButton::clicked, this, &BarreTitre::basculer);
    }
    QPushButton *fermer = ajouter_bouton(QStringLiteral("✕"), QStringLiteral("fermer"), true);
    connect(fermer, &QPushButton::clicked, fenetre, &QWidget::close);
    for (const Bouton &b : std::as_const(_boutons))
        boutons->addWidget(b.bouton);

    fenetre->installEventFilter(this);
    recolorer();
}

QPushButton *BarreTitre::ajouter_bouton(const QString &glyphe, const QString &nom, bool fermer)
{
    auto *bouton = new QPushButton(glyphe);
    bouton->setObjectName(nom);
    bouton->setFixedSize(46, HAUTEUR);
    bouton->setFocusPolicy(Qt::NoFocus);
    bouton->setAutoDefault(false);
    _boutons.append({bouton, fermer});
    return bouton;
}

QList<QPushButton *> BarreTitre::boutons() const
{
    QList<QPushButton *> liste;
    for (const Bouton &b : _boutons)
        liste << b.bouton;
    return liste;
}

void BarreTitre::recolorer()
{
    fond_ = apparence::couleur_titlebar();
    encre_ = apparence::_clair(fond_) ? QStringLiteral("#101014") : QStringLiteral("#e8ecf6");
    peindre_fond();
    titre_->setStyleSheet(QStringLiteral("color: %1; font-size: 10pt; background: transparent;")
                              .arg(encre_));
    for (int i = 0; i < _boutons.size(); ++i)
        _habiller(_boutons[i], i == _boutons.size() - 1);
}

void BarreTitre::peindre_fond()
{
    setStyleSheet(QStringLiteral("#barreTitre { background: %1; border-top-left-radius: %2px; "
                                 "border-top-right-radius: %2px; }")
                      .arg(fond_)
                      .arg(_arrondi));
}

void BarreTitre::_habiller(const Bouton &bouton, bool dernier)
{
    const QString survol = bouton.fermer ? QLatin1String(ROUGE_FERMER) : _melange(fond_, encre_, 0.18);
    const QString presse = _melange(survol, QStringLiteral("#000000"), 0.25);
    // The last button must not cover the frame's rounded corner.
    const QString coin = dernier && _arrondi
                             ? QStringLiteral("border-top-right-radius: %1px;").arg(_arrondi)
                             : QString();
    bouton.bouton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 0px; "
                       "%3 font-size: 11pt; padding: 0px; }"
                       "QPushButton:hover { background: %4; color: %5; }"
                       "QPushButton:pressed { background: %6; }")
            .arg(fond_, encre_, coin, survol,
                 bouton.fermer ? QStringLiteral("#ffffff") : encre_, presse));
}

void BarreTitre::suivre_icone()
{
    const QIcon icone = fenetre->windowIcon();
    icone_->setPixmap(icone.isNull() ? QPixmap() : icone.pixmap(18, 18));
}

void BarreTitre::basculer()
{
    if (fenetre->isMaximized())
        fenetre->showNormal();
    else
        fenetre->showMaximized();
    _marges();
}

void BarreTitre::_marges()
{
    const PiecesCadre *p = pieces(fenetre);
    const bool agrandie = fenetre->isMaximized();
    const int m = agrandie ? 0 : (p ? p->_marge_cadre.value_or(BORD) : BORD);
    if (p && p->_racine)
        p->_racine->setContentsMargins(m, m, m, m);
    if (_btn_agrandir)
        _btn_agrandir->setText(agrandie ? QStringLiteral("❐") : QStringLiteral("□"));
}

bool BarreTitre::eventFilter(QObject *objet, QEvent *event)
{
    if (objet != fenetre)
        return false;
    switch (event->type()) {
    case QEvent::WindowTitleChange:
        titre_->setText(fenetre->windowTitle());
        break;
    case QEvent::WindowIconChange:
        suivre_icone();
        break;
    case QEvent::WindowStateChange:
        // Maximised or restored by the system (keyboard, snap): the ring follows too.
        _marges();
        break;
    default:
        break;
    }
    return false;
}

void BarreTitre::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        depart_ = event->globalPosition().toPoint();
    QWidget::mousePressEvent(event);
}

void BarreTitre::mouseMoveEvent(QMouseEvent *event)
{
    if (!depart_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint ici = event->globalPosition().toPoint();
    if (fenetre->isMaximized()) {
        // Restored under the pointer, which keeps its place across the bar.
        const double fraction = event->position().x() / std::max(1, width());
        const QRect normale = fenetre->normalGeometry();
        fenetre->showNormal();
        _marges();
        const int largeur = normale.isValid() ? normale.width() : fenetre->width();
        fenetre->move(ici.x() - int(largeur * fraction), ici.y() - HAUTEUR / 2);
    } else {
        fenetre->move(fenetre->pos() + (ici - *depart_));
    }
    depart_ = ici;
}

void BarreTitre::mouseReleaseEvent(QMouseEvent *event)
{
    depart_.reset();
    QWidget::mouseReleaseEvent(event);
}

void BarreTitre::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _btn_agrandir)
        basculer();
    else
        QWidget::mouseDoubleClickEvent(event);
}

} // namespace barre_titre
