#pragma once
// The module's command table: every command of the group "TSCORE_BLOCK", in registration order.

enum class TsBlockCommandPhase {
    Entry,     // registered by the per-message set-up
    Register,  // registered with the other commands at initialisation
    Xplode,    // XPLODE and XP, unless they are offered as LISP functions
};

// Registers the table's rows of that phase, in order; results are not examined.
void registerCommandsOfPhase(TsBlockCommandPhase phase);
