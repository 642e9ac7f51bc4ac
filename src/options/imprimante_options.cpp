#include "imprimante_options.h"

#include <exception>

#include "printer/driver_velinor.h"

namespace options {

ActionsImprimante ActionsImprimante::du_systeme()
{
    ActionsImprimante actions;
#if defined(Q_OS_WIN) || defined(Q_OS_LINUX)
    const auto resultat = [](const driver_velinor::Resultat &r) {
        return ResultatImprimante{r.succes, r.message};
    };
    actions.installee = [] { return driver_velinor::imprimante_installee(); };
    actions.guetteur_actif = [] { return driver_velinor::guetteur_actif(); };
    actions.installer = [resultat] { return resultat(driver_velinor::installer()); };
    actions.desinstaller = [resultat] { return resultat(driver_velinor::desinstaller()); };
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
