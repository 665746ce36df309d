// What leaves a module. Every library builds with hidden visibility, so a module's dynamic
// symbol table holds only what is marked here: the module's exported functions and the
// classes it offers other modules (a marked class exports its members, vtable and type info).
#pragma once

#define TARN_EXPORT __attribute__((visibility("default")))
// Keeps a member of an exported class inside the module: its private helpers, which are no
// interface for other modules.
#define TARN_HIDDEN __attribute__((visibility("hidden")))
