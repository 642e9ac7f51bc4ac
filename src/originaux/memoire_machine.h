#pragma once

/// The machine's physical memory in bytes; 0 when it cannot be known.
unsigned long long memoire_physique();
