#pragma once
// Module-wide state that must not outlive its world: its owners register a
// reset here once (at static initialisation), and the server shell runs
// every reset before each world starts.

// Adds a reset (null is ignored) -> true, so that a registration can
// initialise a static.
bool AddWorldStartReset(void (*pfnReset)());
// Runs every registered reset, in registration order.
void RunWorldStartResets();
