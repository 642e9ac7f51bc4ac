#pragma once

#include <QString>

#include <functional>
#include <optional>

/// The virtual printer as the options see it: four calls and the state line
/// they give. Empty calls mean the system offers no virtual printer.
namespace options {

/// What installing or removing ends with: a success flag and a message for a box.
struct ResultatImprimante {
    bool ok = false;
    QString message;
};

struct ActionsImprimante {
    std::function<bool()> installee;
    std::function<bool()> guetteur_actif;
    std::function<ResultatImprimante()> installer;
    std::function<ResultatImprimante()> desinstaller;

    /// Whether this system has a virtual printer at all.
    bool disponible() const { return installee && guetteur_actif && installer && desinstaller; }

    /// The calls of this system's printer module.
    static ActionsImprimante du_systeme();
};

/// The state line and what it does to the two buttons; an empty optional
/// leaves that button as it is.
struct EtatImprimante {
    QString texte;
    std::optional<bool> installer_actif;
    std::optional<bool> desinstaller_actif;
};

/// Asks the printer for its state; a failing check gives the indeterminate line.
EtatImprimante etat_imprimante(const ActionsImprimante &actions);

} // namespace options
