#pragma once

#include "import/workers.h"
#include "originaux/original.h"

#include <QList>
#include <QPixmap>
#include <QStringList>

class QWidget;

/// What every receiver of a finished batch does on the interface thread.
namespace reception {

/// Turns the batch's pages into originals, each with its provenance.
/// Every place that receives a batch goes through here.
QList<Original> recevoir(const Lot &lot);

/// The error lines to show: those that do not end with DEJA_DIT.
QStringList lignes_a_montrer(const QStringList &erreurs);

/// The batch's warning when some lines remain; false when none. Files refused
/// ("Fichiers non chargés") come first, then the damaged pictures placed all the same.
bool avertir(QWidget *parent, const QStringList &erreurs);

} // namespace reception
