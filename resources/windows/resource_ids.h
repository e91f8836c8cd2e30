#pragma once
// Numbers of the compiled Windows resources, shared by the .rc and the code
// that loads them. Plain macros: the resource compiler reads this file too.

#define IDI_WZK_APP 128       /* the application icon, 48 x 48, 256 colours */
#define IDS_WZK_ABOUTBOX 101  /* "&About." on the system menu */
