// Files dropped on the workshop from the file manager are added like the add button's.

#include "print_editor_dialog.h"

#include "chrome/depot_fichiers.h"

void PrintEditorDialog::accepter_les_depots()
{
    if (findChild<DepotFichiers *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new DepotFichiers(
        this, [this] { return peut_ajouter(); },
        [this](const QStringList &chemins) { ajouter_chemins(chemins); });
}
