#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

/// Windows that reopen where the user left them, at the same size, maximised
/// if they were; records live in the settings under "fenetres".
namespace memoire_fenetres {

inline constexpr const char *CLE = "fenetres";
/// Height of the band at the top of a remembered rectangle that must stay reachable.
inline constexpr int _BANDE_TITRE = 160;
inline constexpr int _LARGEUR_SAISIE = 120;
inline constexpr int _HAUTEUR_SAISIE = 40;

struct Fiche {
    QRect geometrie;
    bool max = false;
};

/// Applies the record stored under `nom`, then follows the window; true when a record was applied.
bool retenir(QWidget *fenetre, const QString &nom);

/// The record under `nom`, or none when missing, malformed or under 50 pixels a side.
std::optional<Fiche> _fiche(const QString &nom);
/// The first of the screens' available areas, in the platform's order, that
/// shows enough of the title band of `rect`; none when no screen does.
std::optional<int> _ecran_d_accueil(const QRect &rect, const QList<QRect> &zones);
/// Where a window at `actuelle` goes for the remembered `memoire`, given the
/// screens' available areas and the primary one's.
QRect _geometrie(const QRect &memoire, const QRect &actuelle, const QList<QRect> &zones,
                 const QRect &primaire);
/// Applies the record to the window; false without one.
bool _appliquer(QWidget *fenetre, const QString &nom);
/// Stores the record if it differs from the one kept, and saves the settings.
void _ecrire(const QString &nom, const QRect &geometrie, bool max);

/// Follows a window's normal geometry and writes it when the window hides.
class Memoire : public QObject
{
    Q_OBJECT
public:
    Memoire(QWidget *fenetre, const QString &nom);

    QRect derniere() const { return derniere_; }

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    QWidget *fenetre_;
    QString nom_;
    QRect derniere_;
};

} // namespace memoire_fenetres
