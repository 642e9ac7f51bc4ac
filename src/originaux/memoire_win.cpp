/*
 * Reads total physical memory through GlobalMemoryStatusEx on Windows, 0 when the call fails.
 */
#include "memoire_machine.h"

#include <windows.h>

unsigned long long memoire_physique()
{
    MEMORYSTATUSEX etat{};
    etat.dwLength = sizeof(etat);
    return GlobalMemoryStatusEx(&etat) ? etat.ullTotalPhys : 0;
}
