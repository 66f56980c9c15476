// The settings mode. (Its dialog comes next; until then the mode shows nothing.)

#include "app/dispatch.h"

void RunSettings()
{
    CheckPreviousInstance();
}
