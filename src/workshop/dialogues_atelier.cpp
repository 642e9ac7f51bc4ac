#include "print_editor_dialog.h"

#include "chrome/aide_dialog.h"
#include "options/options_dialog.h"
#include "workshop/editor_view.h"

// The two dialogs the workshop opens without leaving its work.

void PrintEditorDialog::_ouvrir_options()
{
    OptionsDialog(this).exec();
    view->rafraichir_fond();
}

void PrintEditorDialog::_ouvrir_aide()
{
    AideDialog(this).exec();
}
