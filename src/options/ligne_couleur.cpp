#include "ligne_couleur.h"

#include "app/theme.h"
#include "options/reglages.h"

#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace options {
namespace {

QString style_pastille(const QColor &couleur)
{
    return QStringLiteral("QPushButton { background: %1; border: 2px solid %2; border-radius: 4px; }")
        .arg(code_couleur(couleur), QLatin1String(theme::BORDER_COL));
}

QLabel *etiquette_code()
{
    auto *code = new QLabel;
    code->setStyleSheet(QStringLiteral("color: #8a92aa; font-family: \"%1\"; font-size: 9pt; "
                                       "background: transparent;")
                            .arg(QLatin1String(theme::FONT_UI)));
    return code;
}

QColor lue_ou(const QString &texte, const QColor &defaut)
{
    const QColor c(texte.trimmed());
    return c.isValid() ? c : defaut;
}

} // namespace

LigneCouleur::LigneCouleur(const QString &titre, const QString &defaut, bool montrer_titre,
                           const QString &aide, QWidget *parent)
    : QWidget(parent), titre_(titre), defaut_(defaut), couleur_(defaut)
{
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(6);
    if (montrer_titre) {
        auto *t = new QLabel(titre);
        t->setProperty("role", QStringLiteral("section"));
        colonne->addWidget(t);
    }
    if (!aide.isEmpty()) {
        auto *a = new QLabel(aide);
        a->setProperty("role", QStringLiteral("aide"));
        a->setWordWrap(true);
        colonne->addWidget(a);
    }
    auto *rangee = new QHBoxLayout;
    rangee->setSpacing(10);
    pastille_ = new QPushButton;
    pastille_->setFixedSize(36, 36);
    pastille_->setCursor(Qt::PointingHandCursor);
    code_ = etiquette_code();
    auto *remise = new QPushButton(QStringLiteral("Réinitialiser"));
    remise->setFixedWidth(110);
    rangee->addWidget(pastille_);
    rangee->addWidget(code_);
    rangee->addStretch();
    rangee->addWidget(remise);
    colonne->addLayout(rangee);

    connect(pastille_, &QPushButton::clicked, this, &LigneCouleur::choisir);
    connect(remise, &QPushButton::clicked, this, &LigneCouleur::reinitialiser);
    montrer(code_couleur(couleur_));
}

void LigneCouleur::set_texte(const QString &texte)
{
    couleur_ = lue_ou(texte, defaut_);
    montrer(texte.isEmpty() ? code_couleur(couleur_) : texte);
}

void LigneCouleur::set_couleur(const QColor &couleur)
{
    if (!couleur.isValid())
        return;
    couleur_ = couleur;
    montrer(code_couleur(couleur_));
    emit change();
}

void LigneCouleur::reinitialiser()
{
    set_couleur(defaut_);
}

QString LigneCouleur::valeur() const
{
    return code_couleur(couleur_);
}

QString LigneCouleur::code() const
{
    return code_->text();
}

void LigneCouleur::choisir()
{
    const QColor choisie = QColorDialog::getColor(couleur_, this, titre_);
    if (choisie.isValid())
        set_couleur(choisie);
}

void LigneCouleur::montrer(const QString &code)
{
    pastille_->setStyleSheet(style_pastille(couleur_));
    code_->setText(code);
}

PastilleDegrade::PastilleDegrade(const QString &bulle, QWidget *parent) : QWidget(parent)
{
    auto *rangee = new QHBoxLayout(this);
    rangee->setContentsMargins(0, 0, 0, 0);
    rangee->setSpacing(8);
    pastille_ = new QPushButton;
    pastille_->setFixedSize(34, 34);
    pastille_->setCursor(Qt::PointingHandCursor);
    pastille_->setToolTip(bulle);
    code_ = etiquette_code();
    code_->setFixedWidth(66);
    rangee->addWidget(pastille_);
    rangee->addWidget(code_);
    connect(pastille_, &QPushButton::clicked, this, [this, bulle] {
        const QColor choisie = QColorDialog::getColor(couleur_, this, bulle);
        if (choisie.isValid())
            set_couleur(choisie);
    });
}

void PastilleDegrade::set_texte(const QString &texte, const QColor &defaut)
{
    couleur_ = lue_ou(texte, defaut);
    montrer(texte.isEmpty() ? code_couleur(couleur_) : texte);
}

void PastilleDegrade::set_couleur(const QColor &couleur)
{
    if (!couleur.isValid())
        return;
    couleur_ = couleur;
    montrer(code_couleur(couleur_));
    emit change();
}

QString PastilleDegrade::valeur() const
{
    return code_couleur(couleur_);
}

void PastilleDegrade::montrer(const QString &code)
{
    pastille_->setStyleSheet(style_pastille(couleur_));
    code_->setText(code);
}

ApercuDegrade::ApercuDegrade(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(46);
}

void ApercuDegrade::set_couleurs(const QColor &depart, const QColor &arrivee)
{
    if (depart == depart_ && arrivee == arrivee_)
        return;
    depart_ = depart;
    arrivee_ = arrivee;
    update();
}

void ApercuDegrade::set_sens(const QString &sens)
{
    if (sens == sens_)
        return;
    sens_ = sens;
    update();
}

bool ApercuDegrade::horizontal() const
{
    return sens_.startsWith(QLatin1Char('h'), Qt::CaseInsensitive);
}

void ApercuDegrade::paintEvent(QPaintEvent *)
{
    ++peintures_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.35);
    const QRectF r = QRectF(rect()).adjusted(0, 0, -1, -1);
    QLinearGradient degrade(r.topLeft(), horizontal() ? r.topRight() : r.bottomLeft());
    degrade.setColorAt(0, depart_);
    degrade.setColorAt(1, arrivee_);
    QPainterPath chemin;
    chemin.addRoundedRect(r, 4, 4);
    p.setPen(QPen(QColor(QLatin1String(theme::BORDER_COL)), 1));
    p.setBrush(degrade);
    p.drawPath(chemin);
}

void ApercuDegrade::changeEvent(QEvent *event)
{
    // The strip fades with its block: that is a change of what it shows.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace options
