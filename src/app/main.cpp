#include "app/velinor.h"

int main(int argc, char **argv)
{
    return velinor::demarrer(argc, argv);
}
