#pragma once

#include "output/fichier_velinor.h"

#include <QString>

#include <memory>

class PrintEditorDialog;
class QWidget;

namespace fichier_velinor {

/// A new workshop holding `mise_en_page` as read from a file, its history
/// starting there and marked saved; nullptr when it holds no element. Its
/// elements share the originals read (each holding its PNG) and take the
/// thumbnails read over, so `mise_en_page` is left without them; the others
/// are made when their element shows. Throws ErreurLecture when memory runs
/// short: nothing is built then. Interface thread only.
std::unique_ptr<PrintEditorDialog> construire(MiseEnPage &&mise_en_page, QWidget *parent);

/// Reads the layout saved in `chemin` (`lire`) and builds its workshop
/// (`construire`), which then proposes that file when saved again.
std::unique_ptr<PrintEditorDialog> ouvrir(const QString &chemin, QWidget *parent);

} // namespace fichier_velinor
