#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

/// The settings store: one JSON object shared by every thread, loaded once
/// from ~/.velinor_config.json and written back whole by whoever changes it.
namespace config {

using Json = nlohmann::ordered_json;

inline constexpr int DEFAULT_RENDER_DPI = 300;
inline constexpr int MIN_RENDER_DPI = 96;
inline constexpr int MAX_RENDER_DPI = 600;
inline constexpr long long MAX_RENDER_PIXELS = 40000000;
inline constexpr long long MAX_DOCUMENT_PIXELS = 160000000;
inline constexpr int PREVIEW_MAX_SIDE = 1600;

inline constexpr const char *FOND_INTEGRE = "integre";
inline constexpr const char *FOND_COULEUR = "couleur";
inline constexpr const char *FOND_DEGRADE = "degrade";
inline constexpr const char *FOND_FICHIER = "fichier";
inline constexpr const char *FONDS[] = {FOND_INTEGRE, FOND_COULEUR, FOND_DEGRADE, FOND_FICHIER};
inline constexpr const char *SCENE_BG2 = "#000000";

/// Path of the settings file in the user's home folder.
QString chemin_config();

/// The start-up defaults used when the file is missing or damaged.
Json defauts();

/// Reads the settings file; the start-up defaults when it is missing,
/// unreadable, not JSON or not an object.
Json load_config();

/// Writes `settings` over the file through a save file; false on failure.
/// The first save over a file that did not read as a JSON object first keeps
/// a copy of it beside (".bak", or ".2.bak", ".3.bak"… when taken).
bool save_config(const Json &settings);

/// Reloads the shared store from disk (start-up and tests).
void recharger();

/// A copy of the whole store, taken under the lock.
Json copie();

/// The value of `cle`, or null when absent.
Json lire(const std::string &cle);

/// Sets `cle` in memory only.
void ecrire(const std::string &cle, Json valeur);

/// Runs `f` on the store under the lock (for read-modify-write).
void modifier(const std::function<void(Json &)> &f);

/// Saves the store as it is now; false on failure.
bool enregistrer();

/// Truth value the JSON way: false, null, 0, "", [] and {} are false.
bool vrai(const Json &valeur);

/// The value read as text: strings as they are, numbers and booleans in JSON form, null as "".
QString texte(const Json &valeur);

/// Whole number from an integer, a number (truncated) or a text holding one.
bool entier(const Json &valeur, long long &resultat);

int get_render_dpi();
bool get_driver_rogner_blanc();
/// Received prints join the Velinor window already open (off by default).
bool get_reunir_impressions();
QString get_source_fond();
QString get_dossier_referent();
QString get_lecteur_pdf();
bool get_ouvrir_pdf_apres();
int get_msg_font_size();

/// Where a file dialog opens: the usual folder joined with `nom` when that
/// folder exists, otherwise `nom` unchanged.
QString depart_fichier(const QString &nom = QString());

/// Where a file dialog of one kind ("ouvrir", "ajouter", "velinor", "pdf",
/// "configuration") opens: the usual folder when set and present, else the
/// folder last used for that kind when it still exists, joined with `nom`;
/// otherwise `nom` unchanged.
QString depart_fichier_pour(const char *sorte, const QString &nom = QString());
/// Remembers the folder of `chemin` (a file, or a folder itself) for that kind
/// of dialog, under "derniers_dossiers", and saves at once, ignoring a failure.
/// An empty path (a cancelled dialog) changes nothing.
void retenir_dossier(const char *sorte, const QString &chemin);

Json get_agencement_barres();
/// Stores the toolbar arrangement and saves at once, ignoring a failure.
void set_agencement_barres(const Json &agencement);

} // namespace config
