#pragma once

/// Registers the pictures held inside the program (safe to call repeatedly).
void charger_ressources();
