#include "imprimante_options.h"

#include <exception>

namespace options {

ActionsImprimante ActionsImprimante::du_systeme()
{
    ActionsImprimante actions;
#ifdef Q_OS_WIN
    // TODO(coordination): wire driver_velinor's imprimante_installee, guetteur_actif, installer and desinstaller here.
#endif
    return actions;
}

EtatImprimante etat_imprimante(const ActionsImprimante &actions)
{
    if (!actions.disponible())
        return {QStringLiteral("État : l'imprimante virtuelle n'est disponible que sous Windows."), false,
                false};
    bool presente = false;
    bool guetteur = false;
    try {
        presente = actions.installee();
        guetteur = presente && actions.guetteur_actif();
    } catch (const std::exception &e) {
        return {QStringLiteral("État : indéterminé (") + QString::fromUtf8(e.what()) + QLatin1Char(')'),
                std::nullopt, std::nullopt};
    }
    if (!presente)
        return {QStringLiteral("État : imprimante « Velinor » non installée."), true, false};
    QString texte = QStringLiteral("État : imprimante « Velinor » installée ✔");
    texte += guetteur ? QStringLiteral("  ·  guetteur actif ✔")
                      : QStringLiteral("  ·  guetteur arrêté ✘ (cliquez sur « Installer le driver » "
                                       "pour le relancer)");
    return {texte, true, true};
}

} // namespace options
