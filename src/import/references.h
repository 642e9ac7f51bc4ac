#pragma once

#include <QString>

/// Names that documents give to other files.
namespace references {

/// True when `nom` names something off this machine (a network share, a
/// server): readers never fetch such references.
bool reference_distante(const QString &nom);

} // namespace references
