#pragma once

#include <QString>

#include <memory>

class PrintEditorDialog;
class QWidget;

namespace fichier_velinor {

/// A new workshop holding the layout saved in `chemin`, its history starting
/// there and marked saved; nullptr when the file holds no element. Throws
/// ErreurLecture when the file is not a readable layout: nothing is built then.
std::unique_ptr<PrintEditorDialog> ouvrir(const QString &chemin, QWidget *parent);

} // namespace fichier_velinor
