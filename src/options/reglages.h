#pragma once

#include "app/config.h"

#include <QColor>
#include <QList>
#include <QString>

/// What the options dialog needs that no window has to know: the quality
/// choices, colour codes, the converter paths it exports and imports, and the
/// exported settings file.
namespace options {

struct Qualite {
    QString texte;
    int ppp;
};

/// The five rendering resolutions offered, lowest first.
const QList<Qualite> &QUALITES();

/// The index of the choice nearest to `ppp`; at equal distance the lower one.
int choix_qualite(long long ppp);

/// `couleur` written as # and six lower-case hex digits.
QString code_couleur(const QColor &couleur);

/// The converters whose paths the settings keep, in their order.
const QStringList &CLES_CONVERTISSEURS();

/// The stored converter paths: `convertisseurs` when it is an object, else
/// the pair the older keys give. Reads only; the store is left as it is.
config::Json chemins_convertisseurs();

/// Remembers `chemin` (trimmed) for converter `cle` and lifts its refusal; an
/// empty path forgets it. Saved at once, a failure to save being ignored.
void retenir_convertisseur(const QString &cle, const QString &chemin);

/// Hands every known converter of an imported settings object to
/// `retenir_convertisseur`: its `convertisseurs` when that is an object, else
/// the older keys, a missing one meaning an empty path. Unknown keys are skipped.
void importer_convertisseurs(const config::Json &importe);

/// Writes `contenu` as the exported settings file (2-space indent, UTF-8 as
/// it is); throws std::runtime_error with a French message on failure.
void ecrire_fichier_json(const QString &chemin, const config::Json &contenu);

/// Reads a settings file to import; throws std::runtime_error with a French
/// message when it cannot be read, is not JSON or holds no object.
config::Json lire_fichier_json(const QString &chemin);

} // namespace options
