#include "app/velinor.h"

#ifdef _WIN32
#include "app/console_win.h"
#include "output/exportation.h"
#include "printer/driver_velinor.h"

#include <QStringList>
#endif

int main(int argc, char **argv)
{
#ifdef _WIN32
    // Built as a GUI program, Velinor has no console of its own; the command-line export
    // writes its messages into the one it was typed in.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (exportation::est_mode_export(arguments) || driver_velinor::est_commande_imprimante(arguments)
        || !velinor::refus_des_arguments(arguments).isEmpty())
        console_win::rattacher_console_parente();
#endif
    return velinor::demarrer(argc, argv);
}
