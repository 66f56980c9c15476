#pragma once
// Identifiers shared by the resource script and the code.

#define IDI_VELANTO 1
// String 1 of a screen saver is the name Windows lists it under.
#define IDS_DESCRIPTION 1
#define IDB_ARROW_UP 101
#define IDB_ARROW_DOWN 102
#define IDB_BULB 103
#define IDB_OK 104
