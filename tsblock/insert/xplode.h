#pragma once
// XPLODE (XP): explode objects and give the new objects chosen properties.

// Loads "tsxploderes.dll" and, unless the host offers XPLODE as LISP functions, registers the
// commands XPLODE and XP.
void registerXplodeCommands();
// The host's feature switch that offers XPLODE and XP as the LISP functions "c:xplode" and "c:xp".
bool xplodeAsLispFunction();
void xplodeCommand();
// Handler of "c:xplode" and "c:xp": runs the command and returns the normal result code.
int xplodeLispFunction();
