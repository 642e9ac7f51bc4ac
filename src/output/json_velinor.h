#pragma once

#include "import/origines.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace fichier_velinor {
struct ElementLu;
struct Limites;
}

/// The JSON pieces every version of the layout file shares: its refusal, the
/// numbers and lengths it checks, and the provenance record it writes and reads.
namespace json_velinor {

using Json = nlohmann::json;

/// Throws ErreurLecture: "Ce fichier n'est pas une mise en page Velinor lisible (detail)."
[[noreturn]] void illisible(const QString &detail);

/// A finite number, refused when missing; `ou` names the object in the message.
double nombre(const Json &objet, const char *cle, const QString &ou);
/// A length in points between 1 and `maximum`, kept real.
double longueur(const Json &objet, const char *cle, const QString &ou, double maximum);
/// An element's shown size, whole, between 1 and `maximum`.
int cote(const Json &objet, const char *cle, const QString &ou, double maximum);

/// Refuses an element lying beyond `limites`' desk or showing a size beyond them;
/// `aire_elements` adds up the file's elements read so far.
void verifier_element(const fichier_velinor::ElementLu &e, const QString &ou, const fichier_velinor::Limites &limites,
                      qint64 &aire_elements);

/// The item's provenance record (`origine`), none when absent, null or without a path.
std::optional<Origine> origine_lue(const Json &item, const QString &ou);
/// The provenance record as pure-ASCII JSON text, "null" for none.
std::string origine_json(const std::optional<Origine> &o);

} // namespace json_velinor
