/*
 * Reads physical memory on POSIX systems as page count times page size, 0 when either is unknown.
 */
#include "memoire_machine.h"

#include <unistd.h>

unsigned long long memoire_physique()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long taille = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && taille > 0 ? (unsigned long long)pages * (unsigned long long)taille : 0;
}
