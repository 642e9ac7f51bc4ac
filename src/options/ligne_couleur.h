#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace options {

/// A colour setting: an optional title and hint, a swatch that opens the
/// colour dialog, the colour's code and "Réinitialiser".
class LigneCouleur : public QWidget
{
    Q_OBJECT
public:
    /// `titre` names the colour dialog; it is shown above the row only when
    /// `montrer_titre` is set. An empty `aide` shows no hint.
    LigneCouleur(const QString &titre, const QString &defaut, bool montrer_titre,
                 const QString &aide = QString(), QWidget *parent = nullptr);

    /// A stored text: its code is shown as it is, an invalid one paints the default.
    void set_texte(const QString &texte);
    void set_couleur(const QColor &couleur);
    void reinitialiser();
    QColor couleur() const { return couleur_; }
    /// The colour in the form it is saved.
    QString valeur() const;
    /// The code as shown.
    QString code() const;
    QPushButton *pastille() const { return pastille_; }

signals:
    void change();

private:
    void choisir();
    void montrer(const QString &code);

    QString titre_;
    QColor defaut_;
    QColor couleur_;
    QPushButton *pastille_;
    QLabel *code_;
};

/// One end of the gradient: a swatch named by its tool tip and its code.
class PastilleDegrade : public QWidget
{
    Q_OBJECT
public:
    PastilleDegrade(const QString &bulle, QWidget *parent = nullptr);

    void set_texte(const QString &texte, const QColor &defaut);
    void set_couleur(const QColor &couleur);
    QColor couleur() const { return couleur_; }
    QString valeur() const;
    QPushButton *pastille() const { return pastille_; }

signals:
    void change();

private:
    void montrer(const QString &code);

    QColor couleur_;
    QPushButton *pastille_;
    QLabel *code_;
};

/// The gradient strip, painted by hand; repaints only when it changes.
class ApercuDegrade : public QWidget
{
    Q_OBJECT
public:
    explicit ApercuDegrade(QWidget *parent = nullptr);

    void set_couleurs(const QColor &depart, const QColor &arrivee);
    void set_sens(const QString &sens);
    bool horizontal() const;
    /// Paints done so far (tests).
    int peintures() const { return peintures_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor depart_;
    QColor arrivee_;
    QString sens_;
    int peintures_ = 0;
};

} // namespace options
