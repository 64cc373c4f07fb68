// Compiled by the tests alone: once as written, once with the control's name misspelt.
#include "forms/mainwindowcontrols.h"

void showBalance(forms::MainWindowControls& controls)
{
#ifdef MISSPELT
    controls.lblBalanse.setCaption("$1.00");
#else
    controls.lblBalance.setCaption("$1.00");
#endif
}
