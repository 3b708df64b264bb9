#pragma once
// Resource ids shared by the .rc file and the program.
#define IDI_APP 1
#define IDI_TICK 101
#define IDI_CROSS 102
