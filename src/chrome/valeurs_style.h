#pragma once

#include <QString>

/// Settings text that ends up inside a style sheet: only values that cannot
/// change the sheet's structure get through.
namespace valeurs_style {

/// `texte` as a colour the style sheet reads ("#rrggbb", or "#aarrggbb" when
/// translucent) when it names one; otherwise `defaut`.
QString couleur_sure(const QString &texte, const QString &defaut);

/// `texte` when it reads as a font family name (letters, digits, blanks and
/// - _ . ' & + ( ), at most 100 characters); otherwise `defaut`.
QString famille_sure(const QString &texte, const QString &defaut);

} // namespace valeurs_style
